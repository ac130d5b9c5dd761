#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <string>

namespace nv::backend {

// Which part of the hosted interface produced an error; callers translate
// authentication errors differently from database errors.
enum class Service { Auth, Rest, Storage, Realtime, Client };

enum class ErrorKind {
    HostLookup,     // the backend host name could not be resolved
    Connection,     // socket-level failure: refused, reset, TLS, proxy
    Timeout,        // no answer within the request time limit
    Http,           // the backend answered with an error status
    Parse,          // the backend answered with something that is not the expected JSON
    NoRowsAffected, // an update or delete matched no row (or the policies hid them all)
    NotSignedIn,    // the operation needs a session and there is none
    InvalidLink,    // an authentication link carried an error or no usable session
    Usage,          // the caller asked for something malformed
};

// Every failed client operation throws this. Its string form (what()) is what
// the application shows and matches on: network failures read
// "Failed host lookup: <host> (network error)", "SocketException: ... (network error)"
// and "TimeoutException: ... (network error)".
class BackendError : public std::exception {
public:
    BackendError() = default;
    BackendError(ErrorKind kind, Service service, QString message, QString code = {}, int status = 0);

    ErrorKind kind() const { return m_kind; }
    Service service() const { return m_service; }
    const QString& message() const { return m_message; }
    const QString& code() const { return m_code; } // service error code, e.g. "invalid_credentials", "42501"
    int status() const { return m_status; }        // HTTP status, 0 when none was received
    const QString& details() const { return m_details; }
    const QString& hint() const { return m_hint; }

    bool isNetworkError() const;
    bool isAuthError() const { return m_service == Service::Auth && m_kind == ErrorKind::Http; }

    BackendError& withDetails(QString details, QString hint = {});

    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    void render();

    ErrorKind m_kind = ErrorKind::Usage;
    Service m_service = Service::Client;
    QString m_message;
    QString m_code;
    int m_status = 0;
    QString m_details;
    QString m_hint;
    std::string m_what;
};

// Builds the error for an HTTP error answer from the body shapes the services use:
// auth {code, error_code, msg} / {error, error_description}, REST {code, message, details,
// hint}, storage {statusCode, error, message}.
BackendError errorFromHttp(Service service, int status, const QByteArray& body);

} // namespace nv::backend
