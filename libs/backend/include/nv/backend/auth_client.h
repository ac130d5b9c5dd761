#pragma once

#include "nv/backend/error.h"
#include "nv/backend/http.h"
#include "nv/backend/session.h"
#include "nv/backend/session_store.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <vector>
#include <functional>
#include <optional>

namespace nv::backend {

struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

enum class OtpType { Signup, Invite, MagicLink, Recovery, EmailChange, Email };
QString toString(OtpType t);

enum class FlowType { Pkce, Implicit };

struct UserAttributes {
    std::optional<QString> password;
    std::optional<QJsonObject> data; // merged into the stored user metadata by the service
    std::optional<QString> email;
};

struct AuthOptions {
    bool autoRefreshToken = true;
    bool persistSession = true;
    FlowType flowType = FlowType::Pkce;
};

// "sb-" + first dot-separated label of the host + "-auth-token".
QString storageKeyFor(const QUrl& backendUrl);

// True when an HTTP answer says the bearer token has expired (REST, auth and storage
// each word it their own way).
bool isExpiredTokenResponse(const HttpResponse& res);

// The authentication service client. Also the gateway every other request passes
// through, so that all of them carry the current token and share one refresh.
class AuthClient final : public QObject {
    Q_OBJECT
public:
    AuthClient(QUrl backendUrl, QString anonKey, Transport* transport, SessionStore* store,
               AuthOptions options, QObject* parent = nullptr);
    ~AuthClient() override;

    // Restores the stored session (refreshing it when it is about to expire), then emits
    // INITIAL_SESSION.
    QCoro::Task<> initialize();

    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {},
                                     QString emailRedirectTo = {});
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo = {});
    QCoro::Task<AuthResponse> verifyOtp(QString email, QString token, OtpType type);
    QCoro::Task<> signInWithOtp(QString email, bool shouldCreateUser = true,
                                QJsonObject data = {}, QString emailRedirectTo = {});
    QCoro::Task<User> updateUser(UserAttributes attributes);
    QCoro::Task<User> getUser(); // asks the service for the signed-in user
    // Ends the session on the service (best effort) and always locally; emits SIGNED_OUT.
    QCoro::Task<> signOut();
    // Takes a session from an authentication link: tokens of the types invite, magiclink,
    // recovery and signup, or a PKCE code. A link with an error is reported (throws).
    QCoro::Task<AuthResponse> getSessionFromUrl(QUrl url);
    QCoro::Task<AuthResponse> exchangeCodeForSession(QString code);
    QCoro::Task<AuthResponse> setSession(QString accessToken, QString refreshToken);
    // Concurrent callers share one request.
    QCoro::Task<Session> refreshSession();

    std::optional<Session> currentSession() const { return m_session; }
    std::optional<User> currentUser() const;
    // The latest event; listeners that connect late read it first.
    std::optional<AuthState> lastEvent() const { return m_lastEvent; }
    // Calls `fn` with the latest event (when there is one) and then with every new one.
    QMetaObject::Connection onAuthStateChange(QObject* context,
                                              std::function<void(const AuthState&)> fn);

    QString storageKey() const { return m_storageKey; }
    QString accessTokenOrAnonKey() const;
    const QUrl& backendUrl() const { return m_url; }
    const QString& anonKey() const { return m_anonKey; }

    // Sends a request with apikey, Authorization and client headers; refreshes ahead when
    // the token is about to expire and retries once after a refresh when the service says
    // the token expired.
    QCoro::Task<HttpResponse> send(HttpRequest request, Service service);
    // send() plus: a non-2xx answer throws the service's error.
    QCoro::Task<HttpResponse> sendChecked(HttpRequest request, Service service);

    // For tests: the clock in unix seconds.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void authStateChanged(const nv::backend::AuthState& state);
    void refreshFinished();

private:
    HttpRequest authRequest(const QByteArray& method, const QString& path,
                            const QJsonObject& body = {}, const QString& redirectTo = {}) const;
    void applyHeaders(HttpRequest& r) const;
    QCoro::Task<AuthResponse> takeSessionAnswer(HttpResponse res, AuthChangeEvent event);
    QCoro::Task<> saveSession(Session s);
    QCoro::Task<> removeSession();
    QCoro::Task<QPair<QString, QString>> newCodeChallenge(bool recovery);
    void emitState(AuthChangeEvent e);
    void scheduleRefresh();
    void onRefreshTimer();
    qint64 now() const { return m_clock(); }

    QUrl m_url;
    QString m_anonKey;
    Transport* m_transport;
    SessionStore* m_store;
    AuthOptions m_options;
    QString m_storageKey;
    std::optional<Session> m_session;
    std::optional<AuthState> m_lastEvent;
    QTimer m_refreshTimer;
    bool m_refreshInFlight = false;
    std::exception_ptr m_lastRefreshError;
    // Coroutines waiting for the refresh in flight; resumed from the event loop.
    std::vector<std::coroutine_handle<>> m_refreshWaiters;
    struct RefreshWait;
    std::function<qint64()> m_clock;
};

} // namespace nv::backend

Q_DECLARE_METATYPE(nv::backend::AuthState)
