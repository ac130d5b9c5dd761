#pragma once

#include "nv/backend/error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace nv::backend {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One HTTP exchange, as plain data: the query builders produce it, the transport sends it,
// and the unit tests compare it.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    // Longest wait for this request; zero: the transport's own limit.
    std::chrono::milliseconds timeout{0};
    // Sent as the bearer instead of the current session's token (a session that is not
    // the signed-in one, e.g. a link's before it is adopted); empty: the current one.
    QString bearerToken;

    QByteArray header(const QByteArray& name) const; // first value, case-insensitive
    QList<QByteArray> headerValues(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value); // replaces
    void addHeader(const QByteArray& name, const QByteArray& value); // appends
};

struct HttpResponse {
    int status = 0;
    Headers headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// Sends requests. Network failures throw BackendError of a network kind; any HTTP
// answer, error statuses included, is returned.
class Transport {
public:
    virtual ~Transport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request, Service service) = 0;
};

class QtTransport final : public Transport {
public:
    explicit QtTransport(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~QtTransport() override;
    QCoro::Task<HttpResponse> send(HttpRequest request, Service service) override;

private:
    QNetworkAccessManager* m_nam;
    std::chrono::milliseconds m_timeout;
};

// Whether the backend answers: every HTTP answer says yes, a network failure says no.
// A status change is signalled once.
class ConnectionMonitor final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isReachable() const { return m_reachable; }
    void noteAnswer();
    void noteFailure(const BackendError& error);

Q_SIGNALS:
    void reachabilityChanged(bool reachable);

private:
    bool m_reachable = true;
};

// Passes requests to another transport and tells the monitor how they went.
class MonitoredTransport final : public Transport {
public:
    MonitoredTransport(std::shared_ptr<Transport> inner, ConnectionMonitor* monitor)
        : m_inner(std::move(inner)), m_monitor(monitor) {}
    QCoro::Task<HttpResponse> send(HttpRequest request, Service service) override;

private:
    std::shared_ptr<Transport> m_inner;
    QPointer<ConnectionMonitor> m_monitor;
};

// Maps a Qt network failure to our error kinds (exposed for tests).
BackendError networkError(QNetworkReply::NetworkError code, const QString& detail, const QString& host,
                          Service service, bool timedOut);

} // namespace nv::backend
