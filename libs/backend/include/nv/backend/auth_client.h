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

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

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
    // Verifies a one-time code and answers its session without making it current, so that
    // the caller can finish its own steps (a new password) before anyone is signed in;
    // adoptSession() then signs in.
    QCoro::Task<Session> verifyOtpSession(QString email, QString token, OtpType type);
    // The session of a pair of tokens (e.g. from a link), proven by the service (the user is
    // read with the access token, or the pair is refreshed when the token has expired); it
    // does not become current.
    QCoro::Task<Session> sessionFromTokens(QString accessToken, QString refreshToken);
    // Makes a session current, stores it and emits `event`.
    QCoro::Task<> adoptSession(Session session, AuthChangeEvent event = AuthChangeEvent::SignedIn);
    QCoro::Task<> signInWithOtp(QString email, bool shouldCreateUser = true, QJsonObject data = {},
                                QString emailRedirectTo = {});
    QCoro::Task<User> updateUser(UserAttributes attributes);
    // Updates the user of `session` with that session's token; the current session is not
    // touched unless it is the same one.
    QCoro::Task<User> updateUser(UserAttributes attributes, Session session);
    QCoro::Task<User> getUser(); // asks the service for the signed-in user
    // Ends the session locally at once (SIGNED_OUT is emitted before anything is sent),
    // then revokes it on the service with the token it had, waiting at most
    // revokeTimeout(); a failure there is logged. Without a session it does nothing.
    QCoro::Task<> signOut();
    void setRevokeTimeout(std::chrono::milliseconds t) { m_revokeTimeout = t; }
    std::chrono::milliseconds revokeTimeout() const { return m_revokeTimeout; }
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
    QMetaObject::Connection onAuthStateChange(QObject* context, std::function<void(const AuthState&)> fn);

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
    HttpRequest authRequest(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                            const QString& redirectTo = {}) const;
    void applyHeaders(HttpRequest& r) const;
    QCoro::Task<AuthResponse> takeSessionAnswer(HttpResponse res, AuthChangeEvent event);
    QCoro::Task<Session> refreshedPair(QString refreshToken);
    User userFromAnswer(const HttpResponse& res) const;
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
    std::chrono::milliseconds m_revokeTimeout{3000};
};

} // namespace nv::backend

Q_DECLARE_METATYPE(nv::backend::AuthState)
