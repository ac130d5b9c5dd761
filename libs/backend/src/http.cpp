/*
 * Carries requests and answers between the backend and Qt's network stack. HttpRequest and
 * HttpResponse keep headers as an ordered list of name/value pairs and look them up by name
 * without regard to case. QtTransport turns an HttpRequest into a QNetworkReply, waits for it as a
 * coroutine, and either returns any HTTP answer (whatever its status) or throws a BackendError
 * built by networkError. MonitoredTransport wraps another transport and reports each outcome to a
 * ConnectionMonitor, which emits reachabilityChanged only when reachability flips.
 */
#include "nv/backend/http.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

namespace nv::backend {

namespace {
// Returns the first pair whose name matches case-insensitively, so "content-type" finds
// "Content-Type"; a missing header and an empty value both come back as an empty array.
QByteArray findHeader(const Headers& hs, const QByteArray& name) {
    for (const auto& [k, v] : hs)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}
} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

QList<QByteArray> HttpRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> out;
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
    return out;
}

// Drops every earlier pair with this name in any case, so the header ends up once, at the end of
// the list.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

// Keeps earlier pairs of the same name; QtTransport::send later joins such repeats into one
// comma-separated header.
void HttpRequest::addHeader(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const { return findHeader(headers, name); }

BackendError networkError(QNetworkReply::NetworkError code, const QString& detail, const QString& host,
                          Service service, bool timedOut) {
    // A timeout reported by the caller outranks the reply's own error code, and its message names
    // the host rather than Qt's text.
    if (timedOut)
        return BackendError(ErrorKind::Timeout, service,
                            QStringLiteral("no answer from %1 in time").arg(host));
    switch (code) {
    case QNetworkReply::HostNotFoundError: return BackendError(ErrorKind::HostLookup, service, host);
    case QNetworkReply::TimeoutError: return BackendError(ErrorKind::Timeout, service, detail);
    default:
        return BackendError(ErrorKind::Connection, service,
                            detail.isEmpty() ? QStringLiteral("connection failed") : detail);
    }
}

// Emits only on a change from unreachable to reachable, so repeated successes cause no signal.
void ConnectionMonitor::noteAnswer() {
    if (m_reachable) return;
    m_reachable = true;
    Q_EMIT reachabilityChanged(true);
}

void ConnectionMonitor::noteFailure(const BackendError& error) {
    // Errors that are not network errors, such as HTTP error statuses, leave reachability
    // unchanged; a second failure while already unreachable emits nothing.
    if (!error.isNetworkError() || !m_reachable) return;
    m_reachable = false;
    Q_EMIT reachabilityChanged(false);
}

// Only BackendError is caught and reported to the monitor before it is rethrown unchanged; any
// other exception passes through without touching the monitor.
QCoro::Task<HttpResponse> MonitoredTransport::send(HttpRequest request, Service service) {
    std::optional<BackendError> failure;
    HttpResponse res;
    try {
        res = co_await m_inner->send(std::move(request), service);
    } catch (const BackendError& e) {
        failure = e;
    }
    if (failure) {
        // The monitor may be absent, in which case the answer or error just passes through.
        if (m_monitor) m_monitor->noteFailure(*failure);
        throw *failure;
    }
    if (m_monitor) m_monitor->noteAnswer();
    co_return res;
}

QtTransport::QtTransport(std::chrono::milliseconds timeout)
    : m_nam(new QNetworkAccessManager), m_timeout(timeout) {
    // Redirects are followed unless they move to a less secure scheme, such as HTTPS to HTTP.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtTransport::~QtTransport() { delete m_nam; }

QCoro::Task<HttpResponse> QtTransport::send(HttpRequest request, Service service) {
    QNetworkRequest nr(request.url);
    for (const auto& [k, v] : request.headers) {
        // Repeated headers (Prefer) are joined the way HTTP allows.
        const QByteArray existing = nr.rawHeader(k);
        nr.setRawHeader(k, existing.isEmpty() ? v : existing + ", " + v);
    }
    // A request's own timeout wins when it is positive; zero or negative falls back to the
    // transport's default, in milliseconds.
    nr.setTransferTimeout(int(request.timeout.count() > 0 ? request.timeout.count() : m_timeout.count()));
    QNetworkReply* reply = nullptr;
    if (request.method == "GET") reply = m_nam->get(nr);
    else if (request.method == "HEAD") reply = m_nam->head(nr);
    else reply = m_nam->sendCustomRequest(nr, request.method, request.body);

    co_await reply;
    // Deletion is deferred to the event loop, so reading attributes, headers and body below is
    // still valid.
    reply->deleteLater();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived at all; 4xx and 5xx answers do carry a status and are
    // returned as normal responses.
    if (!statusAttr.isValid()) {
        // When Qt's transfer timeout expires, the reply is aborted with OperationCanceledError, so
        // that code counts as a timeout too.
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                              reply->error() == QNetworkReply::TimeoutError;
        throw networkError(reply->error(), reply->errorString(), request.url.host(), service, timedOut);
    }
    HttpResponse res;
    res.status = statusAttr.toInt();
    for (const auto& pair : reply->rawHeaderPairs()) res.headers.append(pair);
    res.body = reply->readAll();
    co_return res;
}

} // namespace nv::backend
