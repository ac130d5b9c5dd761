/*
 * Keeps the signed-in session for the backend's authentication service: it signs in and out
 * through the auth REST endpoints, holds the current Session in memory and, when persistence is
 * on, in the SessionStore under a key derived from the backend host, and refreshes the access
 * token before it expires. Requests for other services pass through send(), which stamps the
 * current bearer token, refreshes a token that is about to expire and retries once after an
 * expired-token answer. refreshSession() lets one network refresh run at a time: later callers
 * suspend in a waiter list and receive that refresh's result. Each state change is emitted as
 * authStateChanged and kept, so late listeners get the last event replayed.
 */
#include "nv/backend/auth_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

namespace nv::backend {

namespace {
// Sent as the X-Client-Info header on every request that carries the client's own headers.
const QByteArray kClientInfo = "nortavale-backend/0.1";
// Sent as the X-Supabase-Api-Version header on every request built by authRequest.
const QByteArray kApiVersion = "2024-01-01";
// Refresh this long before the token would expire, at most.
constexpr qint64 kRefreshMarginMax = 60;
// A request whose token expires sooner than this refreshes first.
constexpr qint64 kRequestMargin = 5;
// Delay before a refresh that failed but kept the session is tried again, and before
// onRefreshTimer's follow-up check.
constexpr int kRetryAfterFailureMs = 5000;

// Any parse error or a non-object body such as an array becomes a Parse error carrying the HTTP
// status, so callers can read fields without further checks.
QJsonObject parseObject(const HttpResponse& res) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(res.body, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        throw BackendError(ErrorKind::Parse, Service::Auth,
                           QStringLiteral("the authentication service sent an unexpected answer"), {},
                           res.status);
    return doc.object();
}

// Builds a 56-character PKCE code verifier from QRandomGenerator::system() over the 66 listed
// characters; the bound of sizeof minus one leaves out the array's terminating NUL, so it is never
// picked.
QString randomVerifier() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString s;
    s.reserve(56);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < 56; ++i) s.append(QLatin1Char(alphabet[rng->bounded(int(sizeof(alphabet) - 1))]));
    return s;
}

// A refresh answer of 4xx means the refresh token itself was refused; 5xx and network
// failures are passing troubles that keep the session.
// Runs a task to its end without anyone awaiting it; its failure was already handled.
QCoro::Task<> runDetached(QCoro::Task<Session> task) {
    // Swallowing here lets the refresh timer start a refresh without awaiting it; refreshSession
    // has already signed out or scheduled a retry before it throws.
    try {
        co_await std::move(task);
    } catch (const BackendError&) {}
}

// Only an Http-kind error with a 4xx status counts as refused: 400 or 401 give true, while 503 or
// a Timeout kind give false, so the session is kept and retried.
bool refreshRejected(const BackendError& e) {
    return e.kind() == ErrorKind::Http && e.status() >= 400 && e.status() < 500;
}
} // namespace

// Gives the "type" value sent to /verify; a value outside the enum falls through to an empty
// string.
QString toString(OtpType t) {
    switch (t) {
    case OtpType::Signup: return QStringLiteral("signup");
    case OtpType::Invite: return QStringLiteral("invite");
    case OtpType::MagicLink: return QStringLiteral("magiclink");
    case OtpType::Recovery: return QStringLiteral("recovery");
    case OtpType::EmailChange: return QStringLiteral("email_change");
    case OtpType::Email: return QStringLiteral("email");
    }
    return {};
}

QString storageKeyFor(const QUrl& backendUrl) {
    const QString host = backendUrl.host();
    return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token");
}

// The body is lowercased first, so "JWT Expired" also matches; a 401 with "JWT expired" returns
// true, while a 400 mentioning only "otp_expired" returns false.
bool isExpiredTokenResponse(const HttpResponse& res) {
    if (res.status != 401 && res.status != 403 && res.status != 400) return false;
    // REST and storage say "JWT expired"; auth answers bad_jwt "... token is expired".
    // An expired one-time code ("otp_expired") is not about the bearer token.
    const QByteArray b = res.body.toLower();
    return b.contains("jwt expired") || (b.contains("bad_jwt") && b.contains("expired"));
}

// Transport and store are kept as plain pointers and not owned here, so they must outlive this
// client; each session is stored under the key derived from the backend URL.
AuthClient::AuthClient(QUrl backendUrl, QString anonKey, Transport* transport, SessionStore* store,
                       AuthOptions options, QObject* parent)
    : QObject(parent), m_url(std::move(backendUrl)), m_anonKey(std::move(anonKey)), m_transport(transport),
      m_store(store), m_options(options), m_storageKey(storageKeyFor(m_url)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    // Registering AuthState lets it travel through queued signal connections.
    qRegisterMetaType<nv::backend::AuthState>();
    // Single-shot: each session arms one refresh, and scheduleRefresh re-arms the timer whenever a
    // new session is saved.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
}

AuthClient::~AuthClient() = default;

std::optional<User> AuthClient::currentUser() const {
    if (!m_session) return std::nullopt;
    return m_session->user;
}

// Without a session the anon key is sent as the bearer value, so requests still carry an
// Authorization header.
QString AuthClient::accessTokenOrAnonKey() const { return m_session ? m_session->accessToken : m_anonKey; }

// The last event is passed to fn synchronously before connecting, so a listener added after
// initialize() still learns the current state; the connection ends when context is destroyed.
QMetaObject::Connection AuthClient::onAuthStateChange(QObject* context,
                                                      std::function<void(const AuthState&)> fn) {
    if (m_lastEvent) fn(*m_lastEvent);
    return connect(this, &AuthClient::authStateChanged, context,
                   [fn = std::move(fn)](const AuthState& s) { fn(s); });
}

// The event is stored with a snapshot of the session before emitting, so later subscribers replay
// exactly this state.
void AuthClient::emitState(AuthChangeEvent e) {
    m_lastEvent = AuthState{e, m_session};
    Q_EMIT authStateChanged(*m_lastEvent);
}

void AuthClient::applyHeaders(HttpRequest& r) const {
    r.setHeader("apikey", m_anonKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + accessTokenOrAnonKey().toUtf8());
    r.setHeader("X-Client-Info", kClientInfo);
}

HttpRequest AuthClient::authRequest(const QByteArray& method, const QString& path, const QJsonObject& body,
                                    const QString& redirectTo) const {
    HttpRequest r;
    r.method = method;
    QUrl u = m_url;
    // Drops one trailing slash of the base path so the join never yields "//auth/v1".
    u.setPath(m_url.path().chopped(m_url.path().endsWith(QLatin1Char('/')) ? 1 : 0) +
              QStringLiteral("/auth/v1") + path.section(QLatin1Char('?'), 0, 0));
    QUrlQuery q(path.section(QLatin1Char('?'), 1));
    if (!redirectTo.isEmpty())
        q.addQueryItem(QStringLiteral("redirect_to"), QString::fromUtf8(QUrl::toPercentEncoding(redirectTo)));
    // The query is set only when it has items, so no bare '?' is appended.
    if (!q.isEmpty()) u.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    r.url = u;
    r.setHeader("X-Supabase-Api-Version", kApiVersion);
    if (method != "GET") {
        r.setHeader("Content-Type", "application/json;charset=UTF-8");
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return r;
}

// Requests carrying their own bearerToken go straight to the transport; all others are refreshed
// first when close to expiry and retried at most once after an expired-token answer.
QCoro::Task<HttpResponse> AuthClient::send(HttpRequest request, Service service) {
    if (!request.bearerToken.isEmpty()) {
        // A session of its own: no refresh and no retry on behalf of the current one.
        request.setHeader("apikey", m_anonKey.toUtf8());
        request.setHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
        request.setHeader("X-Client-Info", kClientInfo);
        co_return co_await m_transport->send(std::move(request), service);
    }
    // A refresh failure here is ignored on purpose, as the existing comment below explains.
    if (m_session && m_session->isExpired(now(), kRequestMargin)) {
        try {
            co_await refreshSession();
        } catch (const BackendError&) {
            // The request goes out anyway; its own answer tells the caller what is wrong.
        }
    }
    // Remembers the token used, so a refresh made by another coroutine while this request was out
    // can be noticed.
    const QString usedToken = accessTokenOrAnonKey();
    applyHeaders(request);
    HttpResponse res = co_await m_transport->send(request, service);
    if (m_session && isExpiredTokenResponse(res)) {
        // A changed token means a concurrent refresh already produced a new one, so the retry goes
        // out without refreshing again.
        bool refreshed = m_session->accessToken != usedToken;
        if (!refreshed) {
            try {
                co_await refreshSession();
                refreshed = true;
            } catch (const BackendError&) {}
        }
        // At most one retry; if the refresh signed the user out, m_session is empty and the first
        // answer is returned as is.
        if (refreshed && m_session) {
            applyHeaders(request);
            res = co_await m_transport->send(request, service);
        }
    }
    co_return res;
}

// Turns any answer that is not ok into the service-specific BackendError built by errorFromHttp.
QCoro::Task<HttpResponse> AuthClient::sendChecked(HttpRequest request, Service service) {
    HttpResponse res = co_await send(std::move(request), service);
    if (!res.ok()) throw errorFromHttp(service, res.status, res.body);
    co_return res;
}

// The in-memory session and the timer are set before the store write, so the session is in effect
// while the write is pending or if it throws.
QCoro::Task<> AuthClient::saveSession(Session s) {
    m_session = s;
    scheduleRefresh();
    if (m_options.persistSession) {
        // Arguments are built before co_await: GCC 12 mis-destroys temporaries inside it.
        const QString json = QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
        co_await m_store->write(m_storageKey, json);
    }
}

// Memory is cleared and the timer stopped before the store removal is awaited, so no refresh can
// fire meanwhile.
QCoro::Task<> AuthClient::removeSession() {
    m_session.reset();
    m_refreshTimer.stop();
    if (m_options.persistSession) co_await m_store->remove(m_storageKey);
}

// margin = min(60, max(1, expiresIn / 2)): with expiresIn 3600 the timer fires 60 s before
// expiresAt, with expiresIn 30 it fires 15 s before; an already-past time gives delay 0. The
// milliseconds are capped at INT_MAX for QTimer.
void AuthClient::scheduleRefresh() {
    m_refreshTimer.stop();
    if (!m_options.autoRefreshToken || !m_session) return;
    const qint64 margin = std::min(kRefreshMarginMax, std::max<qint64>(1, m_session->expiresIn / 2));
    const qint64 delay = std::max<qint64>(0, m_session->expiresAt - margin - now());
    m_refreshTimer.start(int(std::min<qint64>(delay * 1000, std::numeric_limits<int>::max())));
}

// The refresh runs detached; self is a QPointer so the delayed check does nothing once the client
// is destroyed. That check re-arms the timer only if none is armed, no refresh is running and the
// session is within 60 s of expiry.
void AuthClient::onRefreshTimer() {
    if (!m_session) return;
    QPointer<AuthClient> self(this);
    runDetached(refreshSession());
    // A failure that kept the session (network) is retried soon; a refused token signs out.
    QTimer::singleShot(kRetryAfterFailureMs, this, [self] {
        if (self && self->m_session && !self->m_refreshTimer.isActive() && !self->m_refreshInFlight &&
            self->m_session->isExpired(self->now(), kRefreshMarginMax))
            self->scheduleRefresh();
    });
}

// Awaitable for callers that arrive during a refresh: ready at once when none is running,
// otherwise the handle is queued and resumed by refreshSession when it finishes.
struct AuthClient::RefreshWait {
    AuthClient* client;
    bool await_ready() const noexcept { return !client->m_refreshInFlight; }
    void await_suspend(std::coroutine_handle<> h) { client->m_refreshWaiters.push_back(h); }
    void await_resume() const noexcept {}
};

// One network refresh runs at a time; callers arriving meanwhile wait in RefreshWait and get the
// same outcome, either its error or a copy of the session it produced.
QCoro::Task<Session> AuthClient::refreshSession() {
    if (m_refreshInFlight) {
        co_await RefreshWait{this};
        if (m_lastRefreshError) std::rethrow_exception(m_lastRefreshError);
        if (!m_session)
            throw BackendError(ErrorKind::NotSignedIn, Service::Auth,
                               QStringLiteral("Auth session missing!"));
        co_return Session(*m_session); // a copy: QCoro moves from a co_returned lvalue
    }
    if (!m_session)
        throw BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("Auth session missing!"));

    // The previous error is cleared so waiters of this attempt see only its own failure.
    m_refreshInFlight = true;
    m_lastRefreshError = nullptr;
    std::optional<BackendError> failure;
    std::optional<Session> fresh;
    // Captured so that, after the await, the code can tell whether the session is still the one
    // being refreshed.
    const QString usedRefreshToken = m_session->refreshToken;
    try {
        HttpRequest r = authRequest("POST", QStringLiteral("/token?grant_type=refresh_token"),
                                    QJsonObject{{QStringLiteral("refresh_token"), usedRefreshToken}});
        // Headers are set by hand with the anon key because the access token may already be
        // expired, and going through send() would try to refresh again while this refresh is in
        // flight.
        r.setHeader("apikey", m_anonKey.toUtf8());
        r.setHeader("Authorization", "Bearer " + m_anonKey.toUtf8());
        r.setHeader("X-Client-Info", kClientInfo);
        const HttpResponse res = co_await m_transport->send(r, Service::Auth);
        if (!res.ok()) throw errorFromHttp(Service::Auth, res.status, res.body);
        fresh = Session::fromJson(parseObject(res), now());
        if (!fresh)
            throw BackendError(ErrorKind::Parse, Service::Auth,
                               QStringLiteral("the refresh answer holds no session"));
    } catch (const BackendError& e) {
        failure = e;
    }

    // A sign-out or another sign-in while the answer was on its way wins over it.
    const bool sameSession = m_session && m_session->refreshToken == usedRefreshToken;
    // Four outcomes: another session took over (NotSignedIn unless already failed), a fresh
    // session (saved, TokenRefreshed), a 4xx refusal (session removed, SignedOut), or any other
    // failure (session kept, retried in 5 s).
    if (!sameSession) {
        if (!failure)
            failure =
                BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("Auth session missing!"));
    } else if (fresh) {
        co_await saveSession(*fresh);
        emitState(AuthChangeEvent::TokenRefreshed);
    } else if (failure && refreshRejected(*failure)) {
        qWarning().noquote() << "[AuthClient] Refresh token refused; signing out:" << failure->message();
        co_await removeSession();
        emitState(AuthChangeEvent::SignedOut);
    } else if (m_session) {
        // Kept for a later attempt.
        m_refreshTimer.start(kRetryAfterFailureMs);
    }
    // Stored before waiters are woken, so each of them reads this attempt's error.
    if (failure) m_lastRefreshError = std::make_exception_ptr(*failure);
    m_refreshInFlight = false;
    // Waiters resume through queued calls, after this coroutine finishes its bookkeeping;
    // std::exchange empties the list, so a waiter that starts a new refresh queues into a fresh
    // one.
    for (std::coroutine_handle<> h : std::exchange(m_refreshWaiters, {}))
        QMetaObject::invokeMethod(
            this, [h] { h.resume(); }, Qt::QueuedConnection);
    Q_EMIT refreshFinished();
    // Thrown only after waiters were scheduled, so the caller and all waiters see the same error.
    if (failure) throw *failure;
    co_return *fresh;
}

// Loads the stored session, refreshes it when auto-refresh is on and it is near expiry, else arms
// the timer; InitialSession is emitted exactly once, even with no session or after a failed
// refresh.
QCoro::Task<> AuthClient::initialize() {
    std::optional<Session> restored;
    if (m_options.persistSession) {
        const auto stored = co_await m_store->read(m_storageKey);
        if (stored) {
            // Text that is not JSON yields an empty object; if Session::fromJson gives no session
            // from it, the stored entry is deleted.
            const QJsonObject o = QJsonDocument::fromJson(stored->toUtf8()).object();
            restored = Session::fromJson(o, now());
            if (!restored) co_await m_store->remove(m_storageKey);
        }
    }
    if (restored) {
        m_session = restored;
        // Same margin as scheduleRefresh, so a session that would refresh now is refreshed
        // immediately instead.
        const qint64 margin = std::min(kRefreshMarginMax, std::max<qint64>(1, restored->expiresIn / 2));
        if (m_options.autoRefreshToken && restored->isExpired(now(), margin)) {
            try {
                co_await refreshSession();
            } catch (const BackendError& e) {
                qWarning().noquote() << "[AuthClient] Could not refresh the stored session:" << e.toString();
            }
        } else {
            scheduleRefresh();
        }
    }
    emitState(AuthChangeEvent::InitialSession);
}

// The user comes from a "user" object or, when the answer itself has a string "id", from the whole
// object; only an answer holding a session is saved and announced with event.
QCoro::Task<AuthResponse> AuthClient::takeSessionAnswer(HttpResponse res, AuthChangeEvent event) {
    const QJsonObject o = parseObject(res);
    AuthResponse out;
    out.session = Session::fromJson(o, now());
    if (o.value(QLatin1String("user")).isObject())
        out.user = User::fromJson(o.value(QLatin1String("user")).toObject());
    else if (o.value(QLatin1String("id")).isString()) out.user = User::fromJson(o);
    if (out.session) {
        // A session's own user takes precedence over any user parsed above.
        out.user = out.session->user;
        co_await saveSession(*out.session);
        emitState(event);
    }
    co_return out;
}

// Returns the base64url SHA-256 challenge without padding and its method when the flow is PKCE,
// else an empty pair; the verifier is written regardless of persistSession, and each call
// overwrites the previous one, so only the latest link can be exchanged.
QCoro::Task<QPair<QString, QString>> AuthClient::newCodeChallenge(bool recovery) {
    if (m_options.flowType != FlowType::Pkce) co_return QPair<QString, QString>{};
    const QString verifier = randomVerifier();
    const QString key = m_storageKey + QStringLiteral("-code-verifier");
    // The "/recovery" suffix lets exchangeCodeForSession announce PasswordRecovery instead of
    // SignedIn.
    const QString stored = recovery ? verifier + QStringLiteral("/recovery") : verifier;
    co_await m_store->write(key, stored);
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    co_return QPair<QString, QString>{
        QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        QStringLiteral("s256")};
}

// Unlike signUp, an answer without a session is an error here.
QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    HttpRequest r =
        authRequest("POST", QStringLiteral("/token?grant_type=password"),
                    QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    AuthResponse out = co_await takeSessionAnswer(res, AuthChangeEvent::SignedIn);
    if (!out.session)
        throw BackendError(ErrorKind::Parse, Service::Auth,
                           QStringLiteral("the sign-in answer holds no session"));
    co_return out;
}

// May return without a session, for example when the service answers with a user only; callers
// check out.session.
QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject data,
                                             QString emailRedirectTo) {
    const auto challenge = co_await newCodeChallenge(false);
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("data"), data}};
    if (!challenge.first.isEmpty()) {
        body.insert(QStringLiteral("code_challenge"), challenge.first);
        body.insert(QStringLiteral("code_challenge_method"), challenge.second);
    }
    HttpRequest r = authRequest("POST", QStringLiteral("/signup"), body, emailRedirectTo);
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    co_return co_await takeSessionAnswer(res, AuthChangeEvent::SignedIn);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    const auto challenge = co_await newCodeChallenge(true);
    QJsonObject body{{QStringLiteral("email"), email}};
    if (!challenge.first.isEmpty()) {
        body.insert(QStringLiteral("code_challenge"), challenge.first);
        body.insert(QStringLiteral("code_challenge_method"), challenge.second);
    }
    HttpRequest r = authRequest("POST", QStringLiteral("/recover"), body, redirectTo);
    co_await sendChecked(std::move(r), Service::Auth);
}

// A Recovery code is announced as PasswordRecovery; every other type as SignedIn.
QCoro::Task<AuthResponse> AuthClient::verifyOtp(QString email, QString token, OtpType type) {
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("type"), toString(type)}};
    HttpRequest r = authRequest("POST", QStringLiteral("/verify"), body);
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    const AuthChangeEvent event =
        type == OtpType::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    co_return co_await takeSessionAnswer(res, event);
}

// Returns the verified session without saving or announcing it, leaving the current session
// untouched.
QCoro::Task<Session> AuthClient::verifyOtpSession(QString email, QString token, OtpType type) {
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("type"), toString(type)}};
    HttpRequest r = authRequest("POST", QStringLiteral("/verify"), body);
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    std::optional<Session> s = Session::fromJson(parseObject(res), now());
    if (!s)
        throw BackendError(ErrorKind::Parse, Service::Auth,
                           QStringLiteral("the verification answer holds no session"));
    co_return *s;
}

User AuthClient::userFromAnswer(const HttpResponse& res) const {
    const QJsonObject o = parseObject(res);
    return User::fromJson(
        o.value(QLatin1String("user")).isObject() ? o.value(QLatin1String("user")).toObject() : o);
}

// Setting bearerToken to the anon key makes send() skip refresh and retry, so the current session
// is neither used nor changed; the new pair is returned, not stored.
QCoro::Task<Session> AuthClient::refreshedPair(QString refreshToken) {
    HttpRequest r = authRequest("POST", QStringLiteral("/token?grant_type=refresh_token"),
                                QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    r.bearerToken = m_anonKey;
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    std::optional<Session> fresh = Session::fromJson(parseObject(res), now());
    if (!fresh)
        throw BackendError(ErrorKind::Parse, Service::Auth,
                           QStringLiteral("the refresh answer holds no session"));
    co_return *fresh;
}

// Builds a session from given tokens without adopting it; a token expiring within 5 s, or one
// whose payload has no "exp" (read as 0), is exchanged for a fresh pair, while others are checked
// through GET /user.
QCoro::Task<Session> AuthClient::sessionFromTokens(QString accessToken, QString refreshToken) {
    if (accessToken.isEmpty() || refreshToken.isEmpty())
        throw BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("Auth session missing!"));
    const qint64 exp = jwtPayload(accessToken).value(QLatin1String("exp")).toInteger();
    if (exp <= now() + kRequestMargin) co_return co_await refreshedPair(refreshToken);
    HttpRequest r = authRequest("GET", QStringLiteral("/user"));
    r.bearerToken = accessToken;
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    Session s;
    s.accessToken = accessToken;
    s.refreshToken = refreshToken;
    s.expiresAt = exp;
    // expiresIn is at least 1, so later margin computations stay positive.
    s.expiresIn = std::max<qint64>(1, exp - now());
    s.user = User::fromJson(parseObject(res));
    co_return s;
}

QCoro::Task<> AuthClient::adoptSession(Session session, AuthChangeEvent event) {
    co_await saveSession(session);
    emitState(event);
}

QCoro::Task<> AuthClient::signInWithOtp(QString email, bool shouldCreateUser, QJsonObject data,
                                        QString emailRedirectTo) {
    const auto challenge = co_await newCodeChallenge(false);
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("data"), data},
                     {QStringLiteral("create_user"), shouldCreateUser}};
    if (!challenge.first.isEmpty()) {
        body.insert(QStringLiteral("code_challenge"), challenge.first);
        body.insert(QStringLiteral("code_challenge_method"), challenge.second);
    }
    HttpRequest r = authRequest("POST", QStringLiteral("/otp"), body, emailRedirectTo);
    co_await sendChecked(std::move(r), Service::Auth);
}

// A session is required before sending; m_session is checked again after the await because a
// sign-out may have happened meanwhile.
QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes) {
    if (!m_session)
        throw BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("Auth session missing!"));
    QJsonObject body;
    if (attributes.password) body.insert(QStringLiteral("password"), *attributes.password);
    if (attributes.data) body.insert(QStringLiteral("data"), *attributes.data);
    if (attributes.email) body.insert(QStringLiteral("email"), *attributes.email);
    HttpRequest r = authRequest("PUT", QStringLiteral("/user"), body);
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    const QJsonObject o = parseObject(res);
    const User user = User::fromJson(
        o.value(QLatin1String("user")).isObject() ? o.value(QLatin1String("user")).toObject() : o);
    if (m_session) {
        Session s = *m_session;
        s.user = user;
        co_await saveSession(s);
        emitState(AuthChangeEvent::UserUpdated);
    }
    co_return user;
}

// Updates the user with the given session's token; the stored session is replaced only if it still
// has that same access token.
QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes, Session session) {
    QJsonObject body;
    if (attributes.password) body.insert(QStringLiteral("password"), *attributes.password);
    if (attributes.data) body.insert(QStringLiteral("data"), *attributes.data);
    if (attributes.email) body.insert(QStringLiteral("email"), *attributes.email);
    HttpRequest r = authRequest("PUT", QStringLiteral("/user"), body);
    r.bearerToken = session.accessToken;
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    const User user = userFromAnswer(res);
    if (m_session && m_session->accessToken == session.accessToken) {
        Session s = *m_session;
        s.user = user;
        co_await saveSession(s);
        emitState(AuthChangeEvent::UserUpdated);
    }
    co_return user;
}

QCoro::Task<User> AuthClient::getUser() {
    HttpRequest r = authRequest("GET", QStringLiteral("/user"));
    const HttpResponse res = co_await sendChecked(std::move(r), Service::Auth);
    co_return User::fromJson(parseObject(res));
}

// Local state is cleared and SignedOut emitted before any await, so listeners react at once; the
// code verifier is removed even without persistence, and self guards against the client being
// destroyed during the store awaits.
QCoro::Task<> AuthClient::signOut() {
    if (!m_session) co_return;
    const QString token = m_session->accessToken;
    // Local first: the window follows at once, whatever the service does.
    m_session.reset();
    m_refreshTimer.stop();
    emitState(AuthChangeEvent::SignedOut);
    QPointer<AuthClient> self(this);
    if (m_options.persistSession) co_await m_store->remove(m_storageKey);
    const QString verifierKey = m_storageKey + QStringLiteral("-code-verifier");
    co_await m_store->remove(verifierKey);
    if (!self) co_return;
    // The old token is sent as bearerToken, so send() neither refreshes nor retries; 401, 403 and
    // 404 answers are accepted silently, and other failures are only logged.
    HttpRequest r = authRequest("POST", QStringLiteral("/logout?scope=local"));
    r.bearerToken = token;
    r.timeout = m_revokeTimeout;
    try {
        const HttpResponse res = co_await send(std::move(r), Service::Auth);
        if (!res.ok() && res.status != 401 && res.status != 403 && res.status != 404)
            qWarning().noquote() << "[AuthClient] Sign-out on the service failed:"
                                 << errorFromHttp(Service::Auth, res.status, res.body).toString();
    } catch (const BackendError& e) {
        qWarning().noquote() << "[AuthClient] Sign-out on the service failed:" << e.toString();
    }
}

// The verifier is removed whether the exchange succeeds or fails, so each stored verifier allows
// one attempt; a missing verifier gives InvalidLink with code pkce_verifier_missing.
QCoro::Task<AuthResponse> AuthClient::exchangeCodeForSession(QString code) {
    const QString verifierKey = m_storageKey + QStringLiteral("-code-verifier");
    const auto stored = co_await m_store->read(verifierKey);
    if (!stored || stored->isEmpty())
        throw BackendError(ErrorKind::InvalidLink, Service::Auth,
                           QStringLiteral("PKCE code verifier not found in storage"),
                           QStringLiteral("pkce_verifier_missing"));
    // The verifier alphabet has no '/', so the first section is the verifier and the second marks
    // a password-recovery flow.
    const QString verifier = stored->section(QLatin1Char('/'), 0, 0);
    const bool recovery = stored->section(QLatin1Char('/'), 1) == QStringLiteral("recovery");
    const QJsonObject body{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}};
    std::optional<BackendError> failure;
    HttpResponse res;
    HttpRequest exchange = authRequest("POST", QStringLiteral("/token?grant_type=pkce"), body);
    try {
        res = co_await sendChecked(std::move(exchange), Service::Auth);
    } catch (const BackendError& e) {
        failure = e;
    }
    co_await m_store->remove(verifierKey);
    if (failure) throw *failure;
    const AuthChangeEvent event = recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    AuthResponse out = co_await takeSessionAnswer(res, event);
    if (!out.session)
        throw BackendError(ErrorKind::Parse, Service::Auth,
                           QStringLiteral("the code exchange answer holds no session"));
    co_return out;
}

// Dispatches on the link kind: None, Error and Refused throw InvalidLink, Pkce exchanges the code,
// and Implicit continues below with the tokens from the link.
QCoro::Task<AuthResponse> AuthClient::getSessionFromUrl(QUrl url) {
    const AuthLink link = parseAuthLink(url);
    switch (link.kind) {
    case AuthLink::Kind::None:
        throw BackendError(ErrorKind::InvalidLink, Service::Auth, QStringLiteral("No session defined in URL"),
                           QStringLiteral("no_session"));
    case AuthLink::Kind::Error:
        throw BackendError(ErrorKind::InvalidLink, Service::Auth,
                           link.errorDescription.isEmpty()
                               ? QStringLiteral("Error in URL with unspecified error_description")
                               : link.errorDescription,
                           link.errorCode.isEmpty()
                               ? (link.error.isEmpty() ? QStringLiteral("unspecified_code") : link.error)
                               : link.errorCode);
    case AuthLink::Kind::Refused:
        throw BackendError(ErrorKind::InvalidLink, Service::Auth,
                           QStringLiteral("links of type \"%1\" are not accepted").arg(link.type),
                           QStringLiteral("unsupported_link_type"));
    case AuthLink::Kind::Pkce: co_return co_await exchangeCodeForSession(link.code);
    case AuthLink::Kind::Implicit: break;
    }
    // An implicit link must carry a refresh token and a positive expires_in.
    if (link.refreshToken.isEmpty() || link.expiresIn <= 0)
        throw BackendError(ErrorKind::InvalidLink, Service::Auth, QStringLiteral("No session defined in URL"),
                           QStringLiteral("no_session"));
    // The token's user comes from the service, which also proves the token is genuine.
    HttpRequest r = authRequest("GET", QStringLiteral("/user"));
    // Headers are set by hand so the link's token, not the current session's, is checked, and no
    // refresh happens.
    r.setHeader("apikey", m_anonKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + link.accessToken.toUtf8());
    r.setHeader("X-Client-Info", kClientInfo);
    const HttpResponse res = co_await m_transport->send(r, Service::Auth);
    if (!res.ok()) throw errorFromHttp(Service::Auth, res.status, res.body);
    Session s;
    s.accessToken = link.accessToken;
    s.refreshToken = link.refreshToken;
    s.expiresIn = link.expiresIn;
    // Without an absolute expiry it is computed: now 1000 and expires_in 3600 give 4600.
    s.expiresAt = link.expiresAt > 0 ? link.expiresAt : now() + link.expiresIn;
    s.user = User::fromJson(parseObject(res));
    co_await saveSession(s);
    emitState(link.type == QStringLiteral("recovery") ? AuthChangeEvent::PasswordRecovery
                                                      : AuthChangeEvent::SignedIn);
    co_return AuthResponse{s, s.user};
}

// A token already past its "exp" is installed briefly so refreshSession can use its refresh token,
// which emits TokenRefreshed on success; otherwise the token is checked through GET /user, saved
// and announced as SignedIn.
QCoro::Task<AuthResponse> AuthClient::setSession(QString accessToken, QString refreshToken) {
    if (accessToken.isEmpty() || refreshToken.isEmpty())
        throw BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("Auth session missing!"));
    const qint64 exp = jwtPayload(accessToken).value(QLatin1String("exp")).toInteger();
    Session s;
    s.accessToken = accessToken;
    s.refreshToken = refreshToken;
    s.expiresAt = exp;
    s.expiresIn = std::max<qint64>(1, exp - now());
    if (exp <= now()) {
        // An expired token is replaced at once through its refresh token.
        const std::optional<Session> previous = m_session;
        m_session = s;
        std::optional<BackendError> failure;
        std::optional<Session> fresh;
        try {
            fresh = co_await refreshSession();
        } catch (const BackendError& e) {
            failure = e;
        }
        if (failure) {
            // After a refused token, refreshSession has already removed the session, so m_session
            // no longer matches and the previous session is not restored.
            if (m_session && m_session->accessToken == accessToken)
                m_session = previous; // a passing failure must not leave a half session
            throw *failure;
        }
        co_return AuthResponse{*fresh, fresh->user};
    }
    HttpRequest r = authRequest("GET", QStringLiteral("/user"));
    r.setHeader("apikey", m_anonKey.toUtf8());
    r.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    r.setHeader("X-Client-Info", kClientInfo);
    const HttpResponse res = co_await m_transport->send(r, Service::Auth);
    if (!res.ok()) throw errorFromHttp(Service::Auth, res.status, res.body);
    s.user = User::fromJson(parseObject(res));
    co_await saveSession(s);
    emitState(AuthChangeEvent::SignedIn);
    co_return AuthResponse{s, s.user};
}

} // namespace nv::backend
