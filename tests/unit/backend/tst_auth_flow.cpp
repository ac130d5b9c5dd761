// The client's session handling against a scripted transport: what goes out, what is
// stored, which events follow.
#include <nv_test/fake_transport.h>

#include "nv/backend/supabase_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace nv::backend;
using namespace nv::backend::test;

namespace {

const QUrl kUrl(QStringLiteral("http://127.0.0.1:54321"));
const QString kAnon = QStringLiteral("anon-key");
const QString kKey = QStringLiteral("sb-127-auth-token");

QByteArray userJson() {
    return R"({"id":"u1","email":"a@b.co","user_metadata":{"display_name":"Ayşe"},"app_metadata":{"provider":"email"}})";
}

QByteArray sessionJson(const QString& access, const QString& refresh, qint64 expiresIn = 3600) {
    return QStringLiteral(
               R"({"access_token":"%1","refresh_token":"%2","token_type":"bearer","expires_in":%3,"user":%4})")
        .arg(access, refresh)
        .arg(expiresIn)
        .arg(QString::fromUtf8(userJson()))
        .toUtf8();
}

QString storedSession(const QString& access, qint64 expiresAt, qint64 expiresIn = 3600) {
    QJsonObject o = QJsonDocument::fromJson(sessionJson(access, "RT-0", expiresIn)).object();
    o.insert("expires_at", expiresAt);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject bodyOf(const HttpRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

QByteArray bearer(const HttpRequest& r) { return r.header("Authorization").mid(7); }

// A small stand-in for the hosted interface: the current access token is "AT-<n>"; only
// it is accepted by the REST endpoint.
struct FakeBackend {
    // Counts refresh grants that were answered with a session. The n-th one mints access token
    // "AT-R<n>" and refresh token "RT-R<n>", so a single refresh yields AT-R1 and RT-R1, which the
    // tests check.
    int refreshCount = 0;
    // When set, a refresh grant gets a 400 error body, and refreshCount and acceptedToken stay
    // unchanged.
    bool refuseRefresh = false;
    // The only user token the REST branch accepts. Password and pkce grants hand it out, and each
    // refresh replaces it. Setting it to another value makes a preloaded token fail on REST calls.
    QString acceptedToken = QStringLiteral("AT-1");
    // The body returned to REST calls whose bearer is accepted. Tests change it to see rows come
    // back after a retry.
    QByteArray restRows = "[]";

    // Routes by path first, then by grant_type or HTTP method. Any path not matched falls through
    // to a 404. The rpc prefix is tested before the general REST prefix, so rpc calls answer
    // "true" without any token check.
    HttpResponse operator()(const HttpRequest& r) {
        const QString path = r.url.path();
        // queryItemValue gives an empty string when the URL has no grant_type. That matches none
        // of the grant branches, so such token requests end at the 404.
        const QString grant = QUrlQuery(r.url).queryItemValue("grant_type");
        if (path == "/auth/v1/token" && grant == "password")
            return json(200, sessionJson(acceptedToken, "RT-1"));
        if (path == "/auth/v1/token" && grant == "refresh_token") {
            if (refuseRefresh)
                return json(
                    400,
                    R"({"code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})");
            ++refreshCount;
            // Replacing the accepted token means requests still carrying the earlier token now get
            // 401. This is how a refresh makes older tokens stop working.
            acceptedToken = QStringLiteral("AT-R%1").arg(refreshCount);
            return json(200, sessionJson(acceptedToken, QStringLiteral("RT-R%1").arg(refreshCount)));
        }
        if (path == "/auth/v1/user" && r.method == "GET") return json(200, userJson());
        if (path == "/auth/v1/user" && r.method == "PUT") {
            QJsonObject u = QJsonDocument::fromJson(userJson()).object();
            // Echoes the request's "data" object back as user_metadata, so updateUser sees the
            // metadata it sent reflected in the returned user.
            u.insert("user_metadata", bodyOf(r).value("data"));
            return json(200, QJsonDocument(u).toJson());
        }
        // Logout answers 204 with an empty body. The client must therefore not need JSON from it.
        if (path == "/auth/v1/logout") return json(204, "");
        if (path == "/auth/v1/recover" || path == "/auth/v1/otp") return json(200, "{}");
        if (path == "/auth/v1/token" && grant == "pkce") return json(200, sessionJson(acceptedToken, "RT-P"));
        if (path.startsWith("/rest/v1/rpc/")) return json(200, "true");
        if (path.startsWith("/rest/v1/")) {
            // Accepts the current user token or the anon key, which is the bearer used before
            // sign-in. Any other bearer gets a 401 with an expired-JWT body, which the
            // refresh-and-retry tests rely on.
            if (bearer(r) != acceptedToken.toUtf8() && bearer(r) != kAnon.toUtf8())
                return json(401, R"({"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})");
            return json(200, restRows);
        }
        return json(404, R"({"message":"no route"})");
    }
};

// Each test builds one Fixture. The backend shared_ptr is copied into the transport's handler, so
// a test that replaces transport->handler can still forward to *backend and share its counters.
struct Fixture {
    // Declared before transport on purpose: default member initializers run in declaration order,
    // so the handler lambda captures an already built backend.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>([b = backend](const HttpRequest& r) { return (*b)(r); });
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    // Built by make() rather than here, so a test can preload the store and adjust backend or
    // transport before the client exists.
    std::unique_ptr<SupabaseClient> client;
    // Records every authStateChanged emission in order. Tests read first(), last() and size() to
    // check which events fired and how many.
    QList<AuthState> events;

    // Tests pass false when a stored, already expired token must stay in place through
    // initialize().
    void make(bool autoRefresh = true) {
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = store;
        o.auth.autoRefreshToken = autoRefresh;
        client = std::make_unique<SupabaseClient>(kUrl, kAnon, o);
        QObject::connect(&client->auth(), &AuthClient::authStateChanged,
                         [this](const AuthState& s) { events.append(s); });
    }
    // Seconds since the epoch, the unit of expires_at. Stored expiries are written as now() plus
    // or minus a margin.
    qint64 now() const { return QDateTime::currentSecsSinceEpoch(); }
};

TEST(AuthFlow, SignInStoresSessionAndEveryRequestCarriesTheToken) {
    Fixture f;
    f.make();
    // test::wait spins a nested event loop until the task finishes and rethrows anything it threw,
    // so the result is available on the next line.
    const AuthResponse r = test::wait(f.client->auth().signInWithPassword("a@b.co", "secret-pass"));
    ASSERT_TRUE(r.session.has_value());
    EXPECT_EQ(r.user->id.toStdString(), "u1");
    EXPECT_EQ(r.user->userMetadata.value("display_name").toString(), QStringLiteral("Ayşe"));

    // The fixture is fresh and initialize() is not called, so the first recorded request is the
    // sign-in itself.
    const HttpRequest& signIn = f.transport->requests.first();
    EXPECT_EQ(signIn.url.toString().toStdString(),
              "http://127.0.0.1:54321/auth/v1/token?grant_type=password");
    EXPECT_EQ(bodyOf(signIn).value("email").toString().toStdString(), "a@b.co");
    EXPECT_EQ(bodyOf(signIn).value("password").toString().toStdString(), "secret-pass");
    EXPECT_EQ(signIn.header("apikey"), "anon-key");
    // Before any session exists, Authorization carries the anon key rather than a user token.
    EXPECT_EQ(signIn.header("Authorization"), "Bearer anon-key");

    ASSERT_TRUE(f.store->values.contains(kKey));
    const QJsonObject stored = QJsonDocument::fromJson(f.store->values.value(kKey).toUtf8()).object();
    EXPECT_EQ(stored.value("access_token").toString().toStdString(), "AT-1");
    // expires_at must be absolute. expires_in is 3600, so it should be about now+3600; the 3500
    // bound leaves room for the seconds the test takes.
    EXPECT_GT(stored.value("expires_at").toInteger(), f.now() + 3500);

    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events.first().event, AuthChangeEvent::SignedIn);

    // After sign-in, REST calls must carry the user's access token AT-1 instead of the anon key.
    test::wait(f.client->from("expenses").select().execute());
    const HttpRequest& rest = f.transport->requests.last();
    EXPECT_EQ(rest.header("Authorization"), "Bearer AT-1");
    EXPECT_EQ(rest.header("apikey"), "anon-key");
    EXPECT_FALSE(rest.header("X-Client-Info").isEmpty());

    // A listener that arrives late still learns the current state at once.
    QList<AuthChangeEvent> late;
    // ctx serves as the listener's lifetime context. The size is checked right after
    // onAuthStateChange returns, so the current state must be delivered synchronously during
    // registration.
    QObject ctx;
    f.client->auth().onAuthStateChange(&ctx, [&](const AuthState& s) { late.append(s.event); });
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(late.first(), AuthChangeEvent::SignedIn);
}

TEST(AuthFlow, ExpiredTokenIsRefreshedAndTheRequestRetriedOnce) {
    Fixture f;
    // The stored token looks valid locally, but the service already considers it expired.
    f.store->values.insert(kKey, storedSession("AT-old", f.now() + 3000));
    // The stored token expires at now+3000, so initialize() keeps it. Because the backend accepts
    // only AT-other, the first REST call is refused with 401.
    f.backend->acceptedToken = "AT-other";
    f.make();
    test::wait(f.client->initialize());
    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events.first().event, AuthChangeEvent::InitialSession);
    ASSERT_TRUE(f.events.first().session.has_value());

    f.backend->restRows = R"([{"id":"e1"}])";
    // Expected sequence: a 401 on AT-old, one refresh that yields AT-R1, then a retry that
    // succeeds. That makes two requests to /rest/v1/expenses and refreshCount 1.
    const QJsonArray rows = test::wait(f.client->from("expenses").select().execute());
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(f.backend->refreshCount, 1);
    EXPECT_EQ(f.transport->countPath("/rest/v1/expenses"), 2);
    EXPECT_EQ(bearer(f.transport->requests.last()), "AT-R1");
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::TokenRefreshed);
    // The refresh token is rotated together with the access token, so the refresh grant's new
    // RT-R1 replaces RT-0.
    EXPECT_EQ(f.client->auth().currentSession()->refreshToken.toStdString(), "RT-R1");
}

TEST(AuthFlow, ARequestIsRetriedAtMostOnce) {
    Fixture f;
    f.store->values.insert(kKey, storedSession("AT-old", f.now() + 3000));
    f.make();
    test::wait(f.client->initialize());
    // Every token is refused as expired, even fresh ones.
    f.transport->handler = [b = f.backend](const HttpRequest& r) {
        // Only REST paths are refused. Auth routes still reach the backend, so the refresh itself
        // succeeds while every retry fails.
        if (r.url.path().startsWith("/rest/"))
            return json(401, R"({"code":"PGRST303","message":"JWT expired"})");
        return (*b)(r);
    };
    // FAIL() runs only if the call returns normally, so reaching it means no error was raised.
    try {
        test::wait(f.client->from("expenses").select().execute());
        FAIL() << "expected an error";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.status(), 401);
        EXPECT_EQ(e.code().toStdString(), "PGRST303");
    }
    // One original request plus one retry, with a single refresh in between. A second 401 must
    // surface as the error instead of starting another refresh.
    EXPECT_EQ(f.transport->countPath("/rest/v1/expenses"), 2);
    EXPECT_EQ(f.backend->refreshCount, 1);
}

TEST(AuthFlow, ConcurrentRefreshesShareOneRequest) {
    Fixture f;
    // now-10 makes the stored token already expired, so any authorised call needs a refresh first.
    f.store->values.insert(kKey, storedSession("AT-old", f.now() - 10));
    f.make(/*autoRefresh=*/false); // initialize leaves the expired token in place
    test::wait(f.client->initialize());
    ASSERT_EQ(f.backend->refreshCount, 0);

    // All three tasks are created before any is awaited, so they are in flight together.
    // FakeTransport's 5 ms delay keeps their requests overlapping.
    auto t1 = f.client->from("expenses").select().execute();
    auto t2 = f.client->from("projects").select().execute();
    auto t3 = f.client->auth().refreshSession();
    test::wait(t1);
    test::wait(t2);
    const Session s = test::wait(t3);
    // Three callers needed a fresh token, yet only one refresh grant reached the backend. Every
    // REST request also carried AT-R1, so none went out with the expired AT-old.
    EXPECT_EQ(f.backend->refreshCount, 1);
    EXPECT_EQ(s.accessToken.toStdString(), "AT-R1");
    for (const HttpRequest& r : f.transport->requests) {
        if (r.url.path().startsWith("/rest/")) {
            EXPECT_EQ(bearer(r), "AT-R1") << r.url.toString().toStdString();
        }
    }
}

TEST(AuthFlow, RefusedRefreshTokenSignsOutLocally) {
    Fixture f;
    f.store->values.insert(kKey, storedSession("AT-old", f.now() - 10));
    f.make(false);
    test::wait(f.client->initialize());
    f.backend->refuseRefresh = true;
    // A 400 refusal of the refresh token must end the session: nothing current, the store entry
    // removed, and a SignedOut event with no session.
    EXPECT_THROW(test::wait(f.client->auth().refreshSession()), BackendError);
    EXPECT_FALSE(f.client->auth().currentSession().has_value());
    EXPECT_FALSE(f.store->values.contains(kKey));
    ASSERT_FALSE(f.events.isEmpty());
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::SignedOut);
    EXPECT_FALSE(f.events.last().session.has_value());
}

TEST(AuthFlow, NetworkFailureDuringRefreshKeepsTheSession) {
    Fixture f;
    f.store->values.insert(kKey, storedSession("AT-old", f.now() - 10));
    f.make(false);
    test::wait(f.client->initialize());
    // Throwing from the handler mimics a failure in the transport itself. The client is expected
    // to treat this differently from an HTTP refusal.
    f.transport->handler = [](const HttpRequest&) -> HttpResponse {
        throw BackendError(ErrorKind::Connection, Service::Auth, "Connection refused");
    };
    try {
        test::wait(f.client->auth().refreshSession());
        FAIL();
    } catch (const BackendError& e) {
        EXPECT_TRUE(e.isNetworkError());
    }
    // A network error does not prove the refresh token invalid, so the session stays both in
    // memory and in the store.
    EXPECT_TRUE(f.client->auth().currentSession().has_value());
    EXPECT_TRUE(f.store->values.contains(kKey));
}

TEST(AuthFlow, InitializeRestoresOrRefreshesTheStoredSession) {
    {
        Fixture f;
        // About 50 minutes remain, so initialize() restores the session without sending any
        // request.
        f.store->values.insert(kKey, storedSession("AT-1", f.now() + 3000));
        f.make();
        test::wait(f.client->initialize());
        EXPECT_TRUE(f.transport->requests.isEmpty()); // nothing to refresh yet
        ASSERT_TRUE(f.client->auth().currentUser().has_value());
        EXPECT_EQ(f.client->auth().currentUser()->email.toStdString(), "a@b.co");
        ASSERT_TRUE(f.client->auth().lastEvent().has_value());
        EXPECT_EQ(f.client->auth().lastEvent()->event, AuthChangeEvent::InitialSession);
    }
    {
        Fixture f;
        // Only 10 seconds remain, so initialize() refreshes at once. The event is still
        // InitialSession, but it carries the refreshed token AT-R1.
        f.store->values.insert(kKey, storedSession("AT-1", f.now() + 10));
        f.make();
        test::wait(f.client->initialize());
        EXPECT_EQ(f.backend->refreshCount, 1);
        EXPECT_EQ(f.events.last().event, AuthChangeEvent::InitialSession);
        EXPECT_EQ(f.events.last().session->accessToken.toStdString(), "AT-R1");
    }
    {
        Fixture f;
        // A stored value that is not JSON is deleted and reported as a state with no session,
        // rather than raising an error.
        f.store->values.insert(kKey, "{not json");
        f.make();
        test::wait(f.client->initialize());
        EXPECT_FALSE(f.client->auth().currentSession().has_value());
        EXPECT_FALSE(f.store->values.contains(kKey));
        EXPECT_FALSE(f.events.last().session.has_value());
    }
}

TEST(AuthFlow, TimerRefreshesAheadOfExpiry) {
    Fixture f;
    // Both expires_at and expires_in are 4 seconds, so the refresh timer must fire within the
    // test's wait.
    f.store->values.insert(kKey, storedSession("AT-1", f.now() + 4, 4));
    f.make();
    // 4 s lifetime: refreshed half-way, within a few seconds.
    auto init = f.client->initialize();
    test::wait(init);
    // The refresh may already have happened during initialize(). If it has not, the test waits up
    // to 6 seconds for the next authStateChanged, which the timer-driven refresh emits.
    if (f.backend->refreshCount == 0) {
        auto got = qCoro(&f.client->auth(), &AuthClient::authStateChanged, std::chrono::seconds(6));
        test::wait(got);
    }
    EXPECT_GE(f.backend->refreshCount, 1);
    EXPECT_EQ(f.client->auth().currentSession()->accessToken.left(4).toStdString(), "AT-R");
}

TEST(AuthFlow, SignOutUpdateUserAndOtherCalls) {
    Fixture f;
    f.make();
    test::wait(f.client->auth().signInWithPassword("a@b.co", "pw"));

    // The first UserAttributes field is the password. It is left unset here, and the test checks
    // that no "password" key goes out in the PUT body.
    const User u = test::wait(f.client->auth().updateUser(
        UserAttributes{std::nullopt, QJsonObject{{"display_name", "Yeni Ad"}}, std::nullopt}));
    EXPECT_EQ(u.userMetadata.value("display_name").toString().toStdString(), "Yeni Ad");
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::UserUpdated);
    EXPECT_EQ(f.client->auth().currentUser()->userMetadata.value("display_name").toString(),
              QStringLiteral("Yeni Ad"));
    const HttpRequest put = f.transport->requests.last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_FALSE(bodyOf(put).contains("password"));

    // The backend's rpc route answers the literal true, which the client must return as a JSON
    // boolean.
    EXPECT_EQ(test::wait(f.client->rpc("is_member", QJsonObject{{"w", "1"}})), QJsonValue(true));

    test::wait(f.client->auth().signOut());
    EXPECT_EQ(f.transport->requests.last().url.path().toStdString(), "/auth/v1/logout");
    // Sign-out revokes with the token that was current before it, AT-1, and removes the stored
    // session.
    EXPECT_EQ(bearer(f.transport->requests.last()), "AT-1");
    EXPECT_FALSE(f.store->values.contains(kKey));
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::SignedOut);
    EXPECT_FALSE(f.client->auth().currentUser().has_value());
    // With nobody signed in, updateUser must fail with BackendError.
    EXPECT_THROW(test::wait(f.client->auth().updateUser(
                     UserAttributes{QStringLiteral("x"), std::nullopt, std::nullopt})),
                 BackendError);
}

TEST(AuthFlow, SignUpAndVerifyOtpSendTheDocumentedBodies) {
    Fixture f;
    f.make();
    // Sign-up that needs confirmation: a user, no session.
    f.transport->handler = [b = f.backend](const HttpRequest& r) {
        // This signup answer carries a user but no tokens, as happens when an email still needs
        // confirming. verify answers with a full session.
        if (r.url.path() == "/auth/v1/signup") return json(200, userJson());
        if (r.url.path() == "/auth/v1/verify") return json(200, sessionJson("AT-V", "RT-V"));
        return (*b)(r);
    };
    const AuthResponse su = test::wait(f.client->auth().signUp(
        "a@b.co", "pw12345678", QJsonObject{{"display_name", "A"}, {"has_invite", "true"}}));
    EXPECT_FALSE(su.session.has_value());
    ASSERT_TRUE(su.user.has_value());
    EXPECT_EQ(su.user->id.toStdString(), "u1");
    // A sign-up that yields no session must emit no auth event at all.
    EXPECT_TRUE(f.events.isEmpty());
    const QJsonObject body = bodyOf(f.transport->requests.last());
    EXPECT_EQ(body.value("data").toObject().value("has_invite").toString().toStdString(), "true");
    // Sign-up sends a PKCE challenge with method "s256" in its body, next to the metadata under
    // "data".
    EXPECT_EQ(body.value("code_challenge_method").toString().toStdString(), "s256");

    // A recovery OTP sends type "recovery" with the token, and the session it yields is announced
    // as PasswordRecovery, not SignedIn.
    const AuthResponse v = test::wait(f.client->auth().verifyOtp("a@b.co", "123456", OtpType::Recovery));
    ASSERT_TRUE(v.session.has_value());
    const QJsonObject vb = bodyOf(f.transport->requests.last());
    EXPECT_EQ(vb.value("type").toString().toStdString(), "recovery");
    EXPECT_EQ(vb.value("token").toString().toStdString(), "123456");
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::PasswordRecovery);
}

TEST(AuthFlow, SessionFromLinks) {
    {
        Fixture f;
        f.make();
        // Tokens come from the URL fragment, while the query part (studio=S) plays no part. The
        // session is accepted only after GET /auth/v1/user succeeds with the link's access token.
        const AuthResponse r = test::wait(f.client->auth().getSessionFromUrl(
            QUrl("nortavale://invite?studio=S#access_token=AT-L&refresh_token=RT-L&expires_in=3600"
                 "&token_type=bearer&type=invite")));
        ASSERT_TRUE(r.session.has_value());
        EXPECT_EQ(bearer(f.transport->requests.last()), "AT-L"); // the user is fetched with it
        EXPECT_EQ(f.transport->requests.last().url.path().toStdString(), "/auth/v1/user");
        EXPECT_EQ(f.events.last().event, AuthChangeEvent::SignedIn);
        EXPECT_TRUE(f.store->values.contains(kKey));
    }
    // Each entry pairs a refused link with the code and message the error must carry. The cases
    // are: an error in the fragment, an error in the query without a description, an unaccepted
    // link type, no tokens at all, and an access token without a refresh token.
    const struct {
        const char* url;
        const char* code;
        const char* message;
    } refused[] = {
        {"nortavale://cb#error=access_denied&error_code=otp_expired"
         "&error_description=Email+link+is+invalid+or+has+expired",
         "otp_expired", "Email link is invalid or has expired"},
        {"nortavale://cb?error=server_error", "server_error",
         "Error in URL with unspecified error_description"},
        {"nortavale://cb#access_token=A&refresh_token=R&expires_in=60&type=email_change",
         "unsupported_link_type", "links of type \"email_change\" are not accepted"},
        {"nortavale://cb?studio=x", "no_session", "No session defined in URL"},
        {"nortavale://cb#access_token=A&type=invite", "no_session", "No session defined in URL"},
    };
    // Each case uses a fresh Fixture. A refused link must cause no request, no event and no stored
    // session.
    for (const auto& c : refused) {
        Fixture f;
        f.make();
        try {
            test::wait(f.client->auth().getSessionFromUrl(QUrl(QString::fromUtf8(c.url))));
            ADD_FAILURE() << "accepted " << c.url;
        } catch (const BackendError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidLink) << c.url;
            EXPECT_EQ(e.code().toStdString(), c.code) << c.url;
            EXPECT_EQ(e.message().toStdString(), c.message) << c.url;
        }
        EXPECT_TRUE(f.transport->requests.isEmpty()) << c.url;
        EXPECT_TRUE(f.events.isEmpty()) << c.url;
        EXPECT_FALSE(f.store->values.contains(kKey)) << c.url;
    }
}

TEST(AuthFlow, PkceRecoveryCodeExchange) {
    Fixture f;
    f.make();
    // Starting a reset must store a PKCE verifier under kKey + "-code-verifier" and send the
    // redirect target as the redirect_to query item.
    test::wait(f.client->auth().resetPasswordForEmail("a@b.co", "nortavale://reset"));
    const HttpRequest recover = f.transport->requests.last();
    EXPECT_EQ(QUrlQuery(recover.url).queryItemValue("redirect_to", QUrl::FullyDecoded).toStdString(),
              "nortavale://reset");
    const QString stored = f.store->values.value(kKey + "-code-verifier");
    // The stored value has the form "<verifier>/recovery". section('/', 0, 0) keeps the text
    // before the first slash.
    ASSERT_TRUE(stored.endsWith("/recovery"));
    const QString verifier = stored.section('/', 0, 0);
    EXPECT_GE(verifier.size(), 43);
    // The challenge is the unpadded base64url SHA-256 of the verifier, and it must match what the
    // recover request sent.
    const QByteArray challenge =
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(bodyOf(recover).value("code_challenge").toString().toUtf8(), challenge);

    // A code in the query is exchanged through the pkce grant, using the stored verifier. The
    // verifier entry is deleted afterwards, so a code can be redeemed only once.
    const AuthResponse r = test::wait(f.client->auth().getSessionFromUrl(QUrl("nortavale://reset?code=C-1")));
    ASSERT_TRUE(r.session.has_value());
    const QJsonObject ex = bodyOf(f.transport->requests.last());
    EXPECT_EQ(ex.value("auth_code").toString().toStdString(), "C-1");
    EXPECT_EQ(ex.value("code_verifier").toString(), verifier);
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::PasswordRecovery);
    EXPECT_FALSE(f.store->values.contains(kKey + "-code-verifier"));

    // Without a stored verifier a code is refused without a request.
    const int before = f.transport->requests.size();
    // With no verifier stored, the code is refused before any request is sent, so the request
    // count stays the same.
    EXPECT_THROW(test::wait(f.client->auth().getSessionFromUrl(QUrl("nortavale://x?code=C-2"))),
                 BackendError);
    EXPECT_EQ(f.transport->requests.size(), before);
}

// Selects both the builder made by makeOp and the terminal call used by runOp.
enum class Op { Update, Delete, UpdateSingle, MaybeSingle, Select };

// Builders are made before co_await: GCC 12 cannot take string literals inside it.
FilterBuilder makeOp(SupabaseClient& c, Op op) {
    // MaybeSingle and Select both fall through to a plain select on "t". Only UpdateSingle appends
    // select() to a write.
    switch (op) {
    case Op::Update: return c.from("expenses").update(QJsonObject{{"amount", 1}}).eq("id", "x");
    case Op::Delete: return c.from("expenses").remove().eq("id", "x");
    case Op::UpdateSingle: return c.from("expenses").update(QJsonObject{{"a", 1}}).eq("id", "x").select();
    case Op::MaybeSingle:
    case Op::Select: break;
    }
    return c.from("t").select();
}

// The result is discarded. Only whether the call throws, and with what kind and code, matters to
// the caller.
QCoro::Task<void> runOp(SupabaseClient& c, Op op) {
    const FilterBuilder b = makeOp(c, op);
    if (op == Op::UpdateSingle) co_await b.single();
    else if (op == Op::MaybeSingle) co_await b.maybeSingle();
    else co_await b.execute();
}

// One client runs every case in turn. Each case swaps the handler, so the client always sees the
// status and body listed for that case.
TEST(RestResults, WritesNeverSilentlyEmptyAndCardinality) {
    Fixture f;
    f.make();
    struct Case {
        const char* name;
        Op op;
        int status;
        const char* rows;
        std::optional<ErrorKind> error;
        const char* code;
    };
    // An update or delete that matches nothing must be an error, and so must a single() refused
    // with a zero-row 406. The other cases are a policy refusal passed through with its code, two
    // rows for maybeSingle, and a body that is not JSON.
    const Case cases[] = {
        {"update of no row", Op::Update, 200, "[]", ErrorKind::NoRowsAffected, "no_rows_affected"},
        {"delete of no row", Op::Delete, 200, "[]", ErrorKind::NoRowsAffected, "no_rows_affected"},
        {"update of one row", Op::Update, 200, R"([{"id":"x"}])", std::nullopt, ""},
        {"delete of one row", Op::Delete, 200, R"([{"id":"x"}])", std::nullopt, ""},
        {"update .single() refused as zero rows", Op::UpdateSingle, 406,
         R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"JSON object requested, multiple (or no) rows returned"})",
         ErrorKind::NoRowsAffected, "no_rows_affected"},
        {"update by policy refused", Op::Update, 403,
         R"({"code":"42501","details":null,"hint":null,"message":"permission denied for table expenses"})",
         ErrorKind::Http, "42501"},
        {"maybeSingle of two rows", Op::MaybeSingle, 200, R"([{"id":1},{"id":2}])", ErrorKind::Http,
         "PGRST116"},
        {"rows that are not JSON", Op::Select, 200, "<html>", ErrorKind::Parse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference holds because test::wait finishes the request before the loop
        // moves on to the next case.
        f.transport->handler = [&c](const HttpRequest&) { return json(c.status, c.rows); };
        try {
            // Success is expected exactly when the case has no error listed.
            test::wait(runOp(*f.client, c.op));
            EXPECT_FALSE(c.error.has_value());
        } catch (const BackendError& e) {
            ASSERT_TRUE(c.error.has_value()) << e.what();
            EXPECT_EQ(e.kind(), *c.error) << e.what();
            EXPECT_EQ(e.code().toStdString(), c.code);
        }
    }
    // maybeSingle turns an empty array into no value and a single-row array into that row.
    f.transport->handler = [](const HttpRequest&) { return json(200, "[]"); };
    EXPECT_FALSE(test::wait(f.client->from("t").select().maybeSingle()).has_value());
    f.transport->handler = [](const HttpRequest&) { return json(200, R"([{"id":7}])"); };
    EXPECT_EQ(test::wait(f.client->from("t").select().maybeSingle())->value("id").toInt(), 7);
}

TEST(ClientSetup, MalformedAddressIsAClearError) {
    // An empty string, text that is not a URL, a non-HTTP scheme and a URL with no host must all
    // be rejected while the client is constructed.
    for (const char* bad : {"", "not a url", "ftp://host", "http://"}) {
        try {
            // ClientOptions is filled positionally, with the session store in the second field and
            // the other fields empty, null or 30 seconds.
            SupabaseClient c(
                QUrl(QString::fromUtf8(bad)), kAnon,
                ClientOptions{
                    {}, std::make_shared<MemorySessionStore>(), nullptr, std::chrono::seconds(30), {}, {}});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const BackendError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Usage);
        }
    }
}

} // namespace

namespace {
// Builds a three-part token in which only the middle part carries meaning: an unpadded base64url
// JSON object with "exp". An exp of now-10 is meant to be treated as expired.
QString tokenWith(qint64 exp) {
    const QByteArray payload =
        QJsonDocument(QJsonObject{{"exp", exp}, {"email", "a@b.co"}}).toJson(QJsonDocument::Compact);
    return "h." +
           QString::fromLatin1(
               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           ".s";
}
} // namespace

TEST(AuthFlow, SignOutIsLocalFirstAndRevokesWithTheOldTokenInTime) {
    Fixture f;
    f.make();
    test::wait(f.client->auth().signInWithPassword("a@b.co", "pw"));
    // Each answer now takes 300 ms, which is well under the revoke timeout of 1500 ms set next.
    f.transport->delay = std::chrono::milliseconds(300); // a slow service
    f.client->auth().setRevokeTimeout(std::chrono::milliseconds(1500));
    // The task is started but not awaited. The checks that follow show that local state is already
    // cleared before any answer arrives.
    auto pending = f.client->auth().signOut();
    // Before the service has answered anything, nobody is signed in any more.
    EXPECT_FALSE(f.client->auth().currentSession().has_value());
    ASSERT_FALSE(f.events.isEmpty());
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::SignedOut);
    EXPECT_FALSE(f.events.last().session.has_value());
    test::wait(std::move(pending));
    const HttpRequest logout = f.transport->requests.last();
    EXPECT_EQ(logout.url.path().toStdString(), "/auth/v1/logout");
    EXPECT_EQ(bearer(logout), "AT-1");
    // The logout request carries the revoke timeout as its own timeout.
    EXPECT_EQ(logout.timeout, std::chrono::milliseconds(1500));
    EXPECT_FALSE(f.store->values.contains(kKey));

    // A second sign-out finds nothing to do: no request, no event.
    const auto requests = f.transport->requests.size();
    // A second sign-out with no session must send no request and emit no event.
    const auto events = f.events.size();
    test::wait(f.client->auth().signOut());
    EXPECT_EQ(f.transport->requests.size(), requests);
    EXPECT_EQ(f.events.size(), events);
}

TEST(AuthFlow, ARefreshAnsweredAfterSignOutDoesNotSignInAgain) {
    Fixture f;
    f.make();
    test::wait(f.client->auth().signInWithPassword("a@b.co", "pw"));
    f.transport->delay = std::chrono::milliseconds(100);
    // The refresh goes out first and its answer is decided on arrival. The awaited signOut then
    // completes before that delayed answer is handled.
    auto refresh = f.client->auth().refreshSession();
    test::wait(f.client->auth().signOut());
    // The late refresh answer must be rejected with an error, and it must not bring back a
    // session, a stored value or a newer event.
    EXPECT_THROW(test::wait(std::move(refresh)), BackendError);
    EXPECT_FALSE(f.client->auth().currentSession().has_value());
    EXPECT_FALSE(f.store->values.contains(kKey));
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::SignedOut);
}

TEST(AuthFlow, AVerifiedSessionWaitsUntilItIsAdopted) {
    Fixture f;
    f.make();
    // verify answers with session AT-V. A password PUT longer than 72 characters gets a 422, and
    // everything else goes to the backend.
    f.transport->handler = [b = f.backend](const HttpRequest& r) {
        if (r.url.path() == "/auth/v1/verify") return json(200, sessionJson("AT-V", "RT-V"));
        if (r.url.path() == "/auth/v1/user" && r.method == "PUT" &&
            bodyOf(r).value("password").toString().size() > 72)
            return json(422,
                        R"({"code":"weak_password","msg":"Password cannot be longer than 72 characters"})");
        return (*b)(r);
    };
    // verifyOtpSession returns the session without adopting it: nothing becomes current, no event
    // fires and nothing is stored.
    const Session s = test::wait(f.client->auth().verifyOtpSession("a@b.co", "123456", OtpType::Recovery));
    EXPECT_EQ(s.accessToken.toStdString(), "AT-V");
    EXPECT_FALSE(f.client->auth().currentSession().has_value());
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_FALSE(f.store->values.contains(kKey));

    // The password goes out with the verified session's token; still nobody is signed in.
    EXPECT_THROW(test::wait(f.client->auth().updateUser(
                     UserAttributes{QString(80, 'x'), std::nullopt, std::nullopt}, s)),
                 BackendError);
    // Passing s makes updateUser use s's token, so the PUT carries AT-V while still nobody is
    // signed in. The 80-character attempt before this one was refused.
    const User u = test::wait(f.client->auth().updateUser(
        UserAttributes{QStringLiteral("new-secret-1"), std::nullopt, std::nullopt}, s));
    EXPECT_EQ(u.id.toStdString(), "u1");
    EXPECT_EQ(bearer(f.transport->requests.last()), "AT-V");
    EXPECT_EQ(bodyOf(f.transport->requests.last()).value("password").toString().toStdString(),
              "new-secret-1");
    EXPECT_FALSE(f.client->auth().currentSession().has_value());
    EXPECT_TRUE(f.events.isEmpty());

    // Adoption makes the session current, stores it, and emits exactly one event of the kind
    // passed in.
    test::wait(f.client->auth().adoptSession(s, AuthChangeEvent::PasswordRecovery));
    EXPECT_EQ(f.client->auth().currentSession()->accessToken.toStdString(), "AT-V");
    EXPECT_TRUE(f.store->values.contains(kKey));
    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events.last().event, AuthChangeEvent::PasswordRecovery);
}

TEST(AuthFlow, SessionFromTokensIsProvenButNotCurrent) {
    Fixture f;
    f.make();
    // AT-1 becomes current. The events are cleared so that any event caused by sessionFromTokens
    // would show up.
    test::wait(f.client->auth().signInWithPassword("a@b.co", "pw")); // someone else is current
    f.events.clear();
    const QString fresh = tokenWith(f.now() + 3600);
    // A token that has not expired is checked through GET /auth/v1/user with that token. The
    // resulting session is returned but does not replace AT-1.
    const Session s = test::wait(f.client->auth().sessionFromTokens(fresh, "RT-L"));
    EXPECT_EQ(s.accessToken, fresh);
    EXPECT_EQ(s.user.id.toStdString(), "u1");
    EXPECT_EQ(f.transport->requests.last().url.path().toStdString(), "/auth/v1/user");
    EXPECT_EQ(bearer(f.transport->requests.last()), fresh.toUtf8());
    EXPECT_EQ(f.client->auth().currentSession()->accessToken.toStdString(), "AT-1");
    EXPECT_TRUE(f.events.isEmpty());

    // An expired link token is exchanged through its refresh token, still without adopting.
    const Session renewed = test::wait(f.client->auth().sessionFromTokens(tokenWith(f.now() - 10), "RT-L"));
    // The expired token is not sent. Its refresh token RT-L goes to the refresh grant instead, and
    // AT-1 stays current with no event.
    EXPECT_EQ(bodyOf(f.transport->requests.last()).value("refresh_token").toString().toStdString(), "RT-L");
    EXPECT_EQ(renewed.accessToken.left(4).toStdString(), "AT-R");
    EXPECT_EQ(f.client->auth().currentSession()->accessToken.toStdString(), "AT-1");
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(Connection, TheMonitorFollowsAnswersAndNetworkFailures) {
    Fixture f;
    bool down = false;
    // down is captured by reference, so flipping it switches the handler between throwing
    // connection errors and forwarding to the backend.
    f.transport->handler = [&down, b = f.backend](const HttpRequest& r) -> HttpResponse {
        if (down)
            throw BackendError(ErrorKind::Connection, Service::Rest, QStringLiteral("Connection refused"));
        return (*b)(r);
    };
    f.make();
    QList<bool> changes;
    QObject::connect(&f.client->connection(), &ConnectionMonitor::reachabilityChanged,
                     [&changes](bool ok) { changes.append(ok); });
    // The monitor reports reachable before any request has been made.
    EXPECT_TRUE(f.client->connection().isReachable());
    down = true;
    EXPECT_THROW(test::wait(f.client->from("projects").select().execute()), BackendError);
    EXPECT_THROW(test::wait(f.client->rpc("is_member")), BackendError);
    // Connection failures on both a REST call and an rpc call mark the backend unreachable.
    EXPECT_FALSE(f.client->connection().isReachable());
    down = false;
    // An error answer is still an answer: the backend is there.
    f.transport->handler = [](const HttpRequest&) { return json(500, R"({"message":"broken"})"); };
    // A 500 answer still raises an error, but it proves the service answered, so reachability
    // returns.
    EXPECT_THROW(test::wait(f.client->rpc("is_member")), BackendError);
    EXPECT_TRUE(f.client->connection().isReachable());
    // Two failures and then one answer yield exactly two signals, false and then true. A repeated
    // state emits nothing.
    EXPECT_EQ(changes, (QList<bool>{false, true})); // one signal per change
}
