/*
 * Carries a backend failure as kind, service, message, code, HTTP status and optional details and
 * hint, and renders a description into m_what at construction and again in withDetails. The text
 * follows exception names such as AuthException or PostgrestException, chosen by kind and, for
 * Http errors, by service. errorFromHttp builds the error from an HTTP answer, reading the JSON
 * error fields each service uses and falling back to the raw body.
 */
#include "nv/backend/error.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace nv::backend {

BackendError::BackendError(ErrorKind kind, Service service, QString message, QString code, int status)
    : m_kind(kind), m_service(service), m_message(std::move(message)), m_code(std::move(code)),
      m_status(status) {
    render();
}

// Only HostLookup, Connection and Timeout count; an Http error such as a 503 does not.
bool BackendError::isNetworkError() const {
    return m_kind == ErrorKind::HostLookup || m_kind == ErrorKind::Connection || m_kind == ErrorKind::Timeout;
}

// Re-renders so toString includes the new details and hint, and returns *this for chaining.
BackendError& BackendError::withDetails(QString details, QString hint) {
    m_details = std::move(details);
    m_hint = std::move(hint);
    render();
    return *this;
}

QString BackendError::toString() const { return QString::fromStdString(m_what); }

// Output depends on kind; only Http errors also switch on service, and an unlisted service uses
// the generic HttpException form.
void BackendError::render() {
    QString s;
    switch (m_kind) {
    case ErrorKind::HostLookup:
        s = QStringLiteral("Failed host lookup: %1 (network error)").arg(m_message);
        break;
    case ErrorKind::Connection:
        s = QStringLiteral("SocketException: %1 (network error)").arg(m_message);
        break;
    case ErrorKind::Timeout: s = QStringLiteral("TimeoutException: %1 (network error)").arg(m_message); break;
    case ErrorKind::Parse: s = QStringLiteral("FormatException: %1").arg(m_message); break;
    case ErrorKind::NotSignedIn: s = QStringLiteral("AuthSessionMissingException: %1").arg(m_message); break;
    case ErrorKind::InvalidLink:
        s = QStringLiteral("AuthException(message: %1, code: %2)").arg(m_message, m_code);
        break;
    case ErrorKind::Usage: s = QStringLiteral("ArgumentError: %1").arg(m_message); break;
    case ErrorKind::NoRowsAffected:
        s = QStringLiteral("PostgrestException(message: %1, code: %2)").arg(m_message, m_code);
        break;
    case ErrorKind::Http:
        switch (m_service) {
        case Service::Auth:
            s = QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
                    .arg(m_message)
                    .arg(m_status)
                    .arg(m_code);
            break;
        case Service::Rest:
            s = QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
                    .arg(m_message, m_code, m_details, m_hint);
            break;
        case Service::Storage:
            s = QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
                    .arg(m_message)
                    .arg(m_status)
                    .arg(m_code);
            break;
        default:
            s = QStringLiteral("HttpException(message: %1, statusCode: %2)").arg(m_message).arg(m_status);
        }
        break;
    }
    m_what = s.toStdString();
}

namespace {
// Numbers are written as integers, so 404 gives "404"; other types and absent keys give an empty
// string.
QString textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toInteger());
    return {};
}
} // namespace

BackendError errorFromHttp(Service service, int status, const QByteArray& body) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    const QString raw = QString::fromUtf8(body).trimmed();
    // An empty body falls back to "HTTP status 502" for status 502; otherwise the trimmed body
    // text is used.
    const QString fallback = raw.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : raw;
    // A body that is not a JSON object keeps that fallback text as the message, with no code.
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return BackendError(ErrorKind::Http, service, fallback, {}, status);
    const QJsonObject o = doc.object();

    switch (service) {
    case Service::Auth: {
        // Newer answers carry {code, error_code, msg}; older ones {error, error_description}.
        QString code = textOf(o, "error_code");
        // A numeric "code" is skipped, so the code then falls back to "error".
        if (code.isEmpty() && o.value(QLatin1String("code")).isString()) code = textOf(o, "code");
        if (code.isEmpty()) code = textOf(o, "error");
        QString msg = textOf(o, "msg");
        if (msg.isEmpty()) msg = textOf(o, "message");
        if (msg.isEmpty()) msg = textOf(o, "error_description");
        if (msg.isEmpty()) msg = textOf(o, "error");
        if (msg.isEmpty()) msg = fallback;
        return BackendError(ErrorKind::Http, service, msg, code, status);
    }
    case Service::Rest: {
        QString msg = textOf(o, "message");
        if (msg.isEmpty()) msg = fallback;
        BackendError e(ErrorKind::Http, service, msg, textOf(o, "code"), status);
        e.withDetails(textOf(o, "details"), textOf(o, "hint"));
        return e;
    }
    case Service::Storage: {
        QString msg = textOf(o, "message");
        if (msg.isEmpty()) msg = textOf(o, "error");
        if (msg.isEmpty()) msg = fallback;
        // Storage repeats the real status as text in "statusCode".
        int st = status;
        bool ok = false;
        const int inner = textOf(o, "statusCode").toInt(&ok);
        if (ok && inner >= 400) st = inner;
        return BackendError(ErrorKind::Http, service, msg, textOf(o, "error"), st);
    }
    // Any other service reads only "message" and "code".
    default: {
        QString msg = textOf(o, "message");
        if (msg.isEmpty()) msg = fallback;
        return BackendError(ErrorKind::Http, service, msg, textOf(o, "code"), status);
    }
    }
}

} // namespace nv::backend
