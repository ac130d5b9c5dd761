/*
 * Sets up one backend connection from a base address and a public key. The constructor rejects a
 * bad address or an empty key. It then builds the shared HTTP transport, the session store, and
 * the auth and realtime clients. REST and storage addresses come from the base address plus fixed
 * paths, and a change of auth state updates the realtime token.
 */
#include "nv/backend/supabase_client.h"

namespace nv::backend {

namespace {
QUrl serviceUrl(const QUrl& base, const QString& suffix) {
    QUrl u = base;
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    u.setPath(path + suffix);
    u.setQuery(QString());
    u.setFragment(QString());
    return u;
}
} // namespace

SupabaseClient::SupabaseClient(QUrl url, QString anonKey, ClientOptions options, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)), m_options(std::move(options)) {
    const QString scheme = m_url.scheme();
    // The address must be valid, have a host, and use http or https. User info is removed from the
    // address shown in the error message.
    if (!m_url.isValid() || m_url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw BackendError(
            ErrorKind::Usage, Service::Client,
            QStringLiteral("Invalid backend address: \"%1\"").arg(m_url.toString(QUrl::RemoveUserInfo)));
    if (m_anonKey.isEmpty())
        throw BackendError(ErrorKind::Usage, Service::Client,
                           QStringLiteral("The backend's public key is empty"));
    m_connection = new ConnectionMonitor(this);
    // A transport given in the options is still wrapped, so that request outcomes reach the
    // connection monitor. Without one, a QtTransport is built with the configured timeout.
    m_transport = std::make_shared<MonitoredTransport>(
        m_options.transport ? m_options.transport : std::make_shared<QtTransport>(m_options.requestTimeout),
        m_connection);
    if (m_options.sessionStore) {
        m_store = m_options.sessionStore;
    } else {
        m_store = std::make_shared<KeychainSessionStore>(m_options.keychainService,
                                                         m_options.fallbackSessionFile.isEmpty()
                                                             ? defaultSessionFallbackPath()
                                                             : m_options.fallbackSessionFile);
    }
    // The auth client receives raw pointers to the transport and the store. The shared pointers
    // held by this object keep them alive.
    m_auth = new AuthClient(m_url, m_anonKey, m_transport.get(), m_store.get(), m_options.auth, this);
    m_realtime = new RealtimeClient(m_url, m_anonKey, this);
    // The socket follows the signed-in user's token so that row access stays correct.
    connect(m_auth, &AuthClient::authStateChanged, m_realtime, [this](const AuthState& s) {
        // After sign-out the socket falls back to the public key.
        m_realtime->setAuth(s.session ? s.session->accessToken : m_anonKey);
    });
}

SupabaseClient::~SupabaseClient() = default;

QCoro::Task<> SupabaseClient::initialize() { co_await m_auth->initialize(); }

QUrl SupabaseClient::restUrl() const { return serviceUrl(m_url, QStringLiteral("/rest/v1")); }

QUrl SupabaseClient::storageUrl() const { return serviceUrl(m_url, QStringLiteral("/storage/v1")); }

QueryBuilder SupabaseClient::from(const QString& table) {
    return QueryBuilder(m_auth, m_realtime, restUrl(), table);
}

QCoro::Task<QJsonValue> SupabaseClient::rpc(QString name, QJsonObject params) {
    HttpRequest r = buildRpcRequest(restUrl(), name, params);
    const HttpResponse res = co_await m_auth->sendChecked(std::move(r), Service::Rest);
    co_return parseJsonValue(res.body, Service::Rest);
}

StorageClient SupabaseClient::storage() { return StorageClient(m_auth, storageUrl()); }

} // namespace nv::backend
