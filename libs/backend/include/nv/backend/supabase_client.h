#pragma once

#include "nv/backend/auth_client.h"
#include "nv/backend/error.h"
#include "nv/backend/http.h"
#include "nv/backend/postgrest.h"
#include "nv/backend/realtime.h"
#include "nv/backend/session.h"
#include "nv/backend/session_store.h"
#include "nv/backend/storage.h"
#include "nv/backend/stream.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

namespace nv::backend {

struct ClientOptions {
    AuthOptions auth;
    // Where sessions are kept; null: the system keychain with the preference-file fallback.
    std::shared_ptr<SessionStore> sessionStore;
    // How requests go out; null: Qt's network stack.
    std::shared_ptr<Transport> transport;
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    QString keychainService = QStringLiteral("NortaVale");
    QString fallbackSessionFile; // empty: defaultSessionFallbackPath()
};

// The client of the hosted backend: auth(), from(table), rpc(), storage() and change
// streams, shaped like the official JavaScript client. Throws std::invalid_argument-free
// BackendError (kind Usage) for a malformed address.
class SupabaseClient final : public QObject {
    Q_OBJECT
public:
    SupabaseClient(QUrl url, QString anonKey, ClientOptions options = {}, QObject* parent = nullptr);
    ~SupabaseClient() override;

    // Restores the stored session; the first authentication event follows.
    QCoro::Task<> initialize();

    AuthClient& auth() { return *m_auth; }
    QueryBuilder from(const QString& table);
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params = {});
    StorageClient storage();
    RealtimeClient& realtime() { return *m_realtime; }
    // Follows every request: whether the backend answered the last one.
    ConnectionMonitor& connection() { return *m_connection; }

    const QUrl& url() const { return m_url; }
    QUrl restUrl() const;
    QUrl storageUrl() const;

private:
    QUrl m_url;
    QString m_anonKey;
    ClientOptions m_options;
    std::shared_ptr<Transport> m_transport;
    std::shared_ptr<SessionStore> m_store;
    ConnectionMonitor* m_connection;
    AuthClient* m_auth;
    RealtimeClient* m_realtime;
};

} // namespace nv::backend
