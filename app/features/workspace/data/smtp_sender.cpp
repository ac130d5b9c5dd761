/*
 * Sends one MIME message over SMTP with libcurl, away from the caller's thread. send checks both
 * envelope addresses and packs the host, credentials, CA file, time limit and built MIME text into
 * a CurlJob. It hands the job by value to runCurl through QtConcurrent::run, so the worker owns
 * every buffer it uses. runCurl drives a blocking libcurl easy session that streams the message
 * through readChunk and maps the outcome to an SmtpResult kind. libcurl's global set-up runs once,
 * from the first CurlSmtpSender constructor.
 */
#include "smtp_sender.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace nv {

namespace {

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// This is the libcurl read callback: it copies up to size*count bytes from the current offset and
// advances the offset, and returning 0 tells libcurl the upload is complete. Example: a 10000-byte
// message with 16384 bytes of room goes out as one 10000-byte chunk, then 0.
size_t readChunk(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, up->data.size() - up->offset);
    if (n <= 0) return 0;
    std::memcpy(buffer, up->data.constData() + up->offset, static_cast<size_t>(n));
    up->offset += n;
    return static_cast<size_t>(n);
}

// An envelope address goes into SMTP commands: no spaces, brackets or control characters.
bool plainAddress(const QString& a) {
    // Only empty text and text without '@' are refused for syntax; any further checking is left to
    // the server.
    if (a.isEmpty() || !a.contains(u'@')) return false;
    for (QChar c : a)
        if (c.isSpace() || c == u'<' || c == u'>' || c.category() == QChar::Other_Control) return false;
    return true;
}

struct CurlJob {
    QByteArray url;
    QByteArray login;
    QByteArray password;
    QByteArray from;
    QByteArray to;
    QByteArray caFile;
    bool implicitTls = false;
    // Milliseconds, used both for connecting and for the whole transfer.
    long limitMs = 15000;
    QByteArray message;
    // The ready-made text reported when libcurl times out.
    QString timeoutText;
    QString hostPort;
};

SmtpResult runCurl(CurlJob job) {
    SmtpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("SMTP client could not be created");
        return result;
    }
    // libcurl writes its detailed message here; the buffer is zero-filled so an empty first byte
    // means there is no message.
    char errbuf[CURL_ERROR_SIZE] = {0};
    // upload and errbuf live in this stack frame and so outlast curl_easy_perform, which reads and
    // writes them.
    Upload upload{job.message, 0};
    // The recipient is wrapped in angle brackets for the RCPT command; plainAddress has already
    // refused brackets inside the address.
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + job.to + ">").constData());

    curl_easy_setopt(curl, CURLOPT_URL, job.url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, job.login.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, job.password.constData());
    // Without TLS from the start, STARTTLS is required so the login never goes out unencrypted.
    if (!job.implicitTls) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Peer and host-name checks are on in both TLS modes; CAINFO is set only when a file was
    // given.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, job.caFile.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + job.from + ">").constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // UPLOAD makes libcurl send the message body from the read callback after the envelope
    // commands.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job.limitMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job.limitMs);
    // NOSIGNAL stops libcurl from using signals for its time-outs, which matters because this runs
    // on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    // The last SMTP reply code is read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);

    // The detailed buffer text is preferred, else the generic text for the return code.
    const QString detail =
        errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
    if (rc == CURLE_OK) {
        result.kind = SmtpResult::Kind::Sent;
        result.report = QStringLiteral("%1 message to <%2> accepted by %3")
                            .arg(code)
                            .arg(QString::fromUtf8(job.to), job.hostPort);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        result.kind = SmtpResult::Kind::OtherFailure;
        result.error = job.timeoutText;
    } else if (code >= 400) {
        result.kind = SmtpResult::Kind::SmtpFailure;
        result.error = QStringLiteral("SmtpMessageValidationException: %1").arg(detail);
        result.problems.append({static_cast<int>(code), detail});
    } else {
        result.kind = SmtpResult::Kind::OtherFailure;
        result.error = QStringLiteral("SocketException: %1 (%2)").arg(detail, job.hostPort);
    }
    return result;
}

} // namespace

CurlSmtpSender::CurlSmtpSender(QString caFile) : caFile_(std::move(caFile)) {
    // libcurl's global set-up is not thread-safe everywhere: do it once, here, on the caller's thread.
    static std::once_flag once;
    // call_once makes sure curl_global_init runs exactly once, even when the first constructions
    // happen at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString CurlSmtpSender::timeoutMessage(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    // Whole seconds are printed without decimals: 15000 ms gives "15" and 2500 ms gives "2.5".
    const QString secs = ms % 1000 == 0 ? QString::number(ms / 1000)
                                        : QString::number(static_cast<double>(ms) / 1000.0, 'g', 6);
    return QStringLiteral("SMTP connection timed out after %1 seconds").arg(secs);
}

QCoro::Task<SmtpResult> CurlSmtpSender::send(invitation_mail::SmtpSettings settings,
                                             invitation_mail::MailMessage message,
                                             std::chrono::milliseconds limit) {
    // A bad address returns a result with the default kind, OtherFailure, without starting a
    // worker.
    if (!plainAddress(message.to) || !plainAddress(message.fromEmail)) {
        SmtpResult bad;
        bad.error = QStringLiteral("ArgumentError: invalid sender or recipient address");
        co_return bad;
    }
    CurlJob job;
    job.implicitTls = settings.serverImplicitTls;
    job.hostPort = settings.serverHost + u':' + QString::number(settings.serverPort);
    job.url = (settings.serverImplicitTls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
              QUrl::toPercentEncoding(settings.serverHost, ".-:[]") + ':' +
              QByteArray::number(settings.serverPort);
    job.login = settings.login.toUtf8();
    job.password = settings.password.toUtf8();
    job.from = message.fromEmail.toUtf8();
    job.to = message.to.toUtf8();
    job.caFile = caFile_.toLocal8Bit();
    // The limit is raised to at least 1 ms, because a libcurl time-out of zero means no limit.
    job.limitMs = static_cast<long>(std::max<qint64>(1, limit.count()));
    job.timeoutText = timeoutMessage(limit);
    // One UUID supplies both identifiers passed to buildMimeMessage.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    job.message = invitation_mail::buildMimeMessage(message, QDateTime::currentDateTimeUtc(), "nv-alt-" + id,
                                                    id + "@nortavale");
    // The job is moved into the worker call, and the coroutine resumes when runCurl returns its
    // result.
    co_return co_await QtConcurrent::run(&runCurl, std::move(job));
}

} // namespace nv
