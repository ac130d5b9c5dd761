// The backend client against the local backend: sessions, refresh, streams across
// clients and a server restart, refused writes, storage.
#include <nv_test/fake_transport.h> // test::wait

#include "nv/backend/supabase_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace nv::backend;

namespace {

// Reads KEY=VALUE lines, skipping blanks, # comments and lines without '='. The key is the text
// before the first '='; the value keeps everything after it, further '=' included. A missing file
// gives an empty map, which makes every test skip.
QMap<QString, QString> readEnvFile(const QString& path) {
    QMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#') || !line.contains('=')) continue;
        out.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return out;
}

// The file named by NV_BACKEND_ENV is read once per process, on first use.
const QMap<QString, QString>& env() {
    static const QMap<QString, QString> e = readEnvFile(qEnvironmentVariable("NV_BACKEND_ENV"));
    return e;
}

// Runs the event loop in 20 ms slices until done holds or ms pass, then returns done's final
// value. With a predicate that is always false, it serves as a pause that still delivers signals
// and network replies.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Each client gets its own in-memory store unless one is passed, so clients share a session only
// when a test hands them the same store. An empty url means the shared local backend.
std::unique_ptr<SupabaseClient> makeClient(std::shared_ptr<SessionStore> store = nullptr, QUrl url = {}) {
    ClientOptions o;
    o.sessionStore = store ? store : std::make_shared<MemorySessionStore>();
    return std::make_unique<SupabaseClient>(url.isEmpty() ? QUrl(env().value("SUPABASE_URL")) : url,
                                            env().value("SUPABASE_ANON_KEY"), o);
}

// A random 64-bit hex suffix keeps accounts unique across runs; the tag shows which test made the
// account.
QString uniqueEmail(const char* tag) {
    return QStringLiteral("client-%1-%2@example.com")
        .arg(QLatin1String(tag))
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// Signs a new account up (the test backend confirms at once) and returns its studio id.
QString signUpWithStudio(SupabaseClient& c, const QString& email, const QString& password) {
    const QJsonObject meta{
        {"display_name", "Client Test"}, {"studio_name", "Client Test Studio"}, {"currency_code", "TRY"}};
    const AuthResponse r = test::wait(c.auth().signUp(email, password, meta));
    // Without a session the caller gets an empty id, which its isEmpty assertion catches.
    // Otherwise the studio is looked up by the new user's id.
    if (!r.session) return {};
    const QString uid = r.user->id;
    FilterBuilder q = c.from("workspaces").select("id, studio_name");
    q.eq("user_id", uid);
    const QJsonObject ws = test::wait(q.single());
    return ws.value("id").toString();
}

class BackendClient : public ::testing::Test {
protected:
    // Every test in the suite is skipped when no backend URL is configured.
    void SetUp() override {
        if (env().value("SUPABASE_URL").isEmpty()) GTEST_SKIP() << "no local backend (NV_BACKEND_ENV)";
    }
};

TEST_F(BackendClient, SignInRestoreAndSignOut) {
    auto store = std::make_shared<MemorySessionStore>();
    auto a = makeClient(store);
    test::wait(a->initialize());
    EXPECT_FALSE(a->auth().currentUser().has_value());

    // A wrong password must surface as an auth error with code invalid_credentials and status 400.
    try {
        test::wait(a->auth().signInWithPassword(env().value("DEMO_EMAIL"), "wrong-password-1"));
        FAIL() << "wrong password accepted";
    } catch (const BackendError& e) {
        EXPECT_TRUE(e.isAuthError());
        EXPECT_EQ(e.code().toStdString(), "invalid_credentials");
        EXPECT_EQ(e.status(), 400);
    }

    const AuthResponse r =
        test::wait(a->auth().signInWithPassword(env().value("DEMO_EMAIL"), env().value("DEMO_PASSWORD")));
    ASSERT_TRUE(r.session.has_value());
    EXPECT_EQ(r.user->email.toStdString(), env().value("DEMO_EMAIL").toStdString());
    // The session's storage key is derived from the backend URL; the test pins it for the local
    // backend and checks that the sign-in wrote it.
    const QString key = storageKeyFor(QUrl(env().value("SUPABASE_URL")));
    EXPECT_EQ(key.toStdString(), "sb-127-auth-token");
    EXPECT_TRUE(store->values.contains(key));
    const QJsonArray mine = test::wait(a->from("workspaces").select("id").execute());
    EXPECT_FALSE(mine.isEmpty()); // the token reached the REST service

    // A new client object over the same store starts signed in.
    auto b = makeClient(store);
    // b shares a's store, so initialize restores a's session and reports it as InitialSession.
    test::wait(b->initialize());
    ASSERT_TRUE(b->auth().currentUser().has_value());
    EXPECT_EQ(b->auth().currentUser()->id, r.user->id);
    ASSERT_TRUE(b->auth().lastEvent().has_value());
    EXPECT_EQ(b->auth().lastEvent()->event, AuthChangeEvent::InitialSession);
    // getUser goes to the server, so the restored token is checked there as well.
    const User fetched = test::wait(b->auth().getUser());
    EXPECT_EQ(fetched.id, r.user->id);

    // Signing b out clears the shared store entry and revokes the session that a still holds in
    // memory.
    test::wait(b->auth().signOut());
    EXPECT_FALSE(store->values.contains(key));
    EXPECT_EQ(b->auth().lastEvent()->event, AuthChangeEvent::SignedOut);
    // The revoked refresh token is refused, which signs the other client out locally.
    EXPECT_THROW(test::wait(a->auth().refreshSession()), BackendError);
    EXPECT_FALSE(a->auth().currentSession().has_value());
    EXPECT_EQ(a->auth().lastEvent()->event, AuthChangeEvent::SignedOut);
}

TEST_F(BackendClient, UpdateUserMetadataAndPassword) {
    auto c = makeClient();
    const QString email = uniqueEmail("upd");
    ASSERT_FALSE(signUpWithStudio(*c, email, "First-pass-123").isEmpty());
    // The update names only display_name in the metadata; the assertions below show studio_name is
    // kept, so the metadata is merged, not replaced.
    const User u = test::wait(c->auth().updateUser(UserAttributes{
        QStringLiteral("Second-pass-456"), QJsonObject{{"display_name", "Yeni Ad"}}, std::nullopt}));
    EXPECT_EQ(u.userMetadata.value("display_name").toString(), QStringLiteral("Yeni Ad"));
    EXPECT_EQ(u.userMetadata.value("studio_name").toString().toStdString(), "Client Test Studio");
    auto other = makeClient();
    EXPECT_NO_THROW(test::wait(other->auth().signInWithPassword(email, "Second-pass-456")));
}

TEST_F(BackendClient, RefusedAndEmptyWritesAreErrors) {
    auto owner = makeClient();
    const QString ws = signUpWithStudio(*owner, uniqueEmail("own"), "Owner-pass-123");
    ASSERT_FALSE(ws.isEmpty());
    // The owner's insert returns the new row's id, which the stranger then tries to change.
    FilterBuilder ins =
        owner->from("expenses")
            .insert(QJsonObject{{"workspace_id", ws}, {"amount", 1250.5}, {"description", "Ses kaydı"}});
    ins.select("id, amount");
    const QJsonObject row = test::wait(ins.single());
    const QString id = row.value("id").toString();
    EXPECT_DOUBLE_EQ(row.value("amount").toDouble(), 1250.5);

    auto stranger = makeClient();
    ASSERT_FALSE(signUpWithStudio(*stranger, uniqueEmail("str"), "Stranger-pass-123").isEmpty());
    // The stranger cannot see the row, so the update matches nothing; the client must report that
    // as NoRowsAffected, not as an empty success.
    FilterBuilder upd = stranger->from("expenses").update(QJsonObject{{"amount", 1}});
    upd.eq("id", id);
    try {
        test::wait(upd.execute());
        FAIL() << "an update hidden by the access rules was taken for success";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoRowsAffected) << e.what();
    }
    FilterBuilder del = stranger->from("expenses").remove();
    del.eq("id", id);
    EXPECT_THROW(test::wait(del.execute()), BackendError);
    // An insert naming another studio is refused by the database with code 42501, surfaced as an
    // Http error.
    FilterBuilder foreignInsert =
        stranger->from("expenses").insert(QJsonObject{{"workspace_id", ws}, {"amount", 5}});
    try {
        test::wait(foreignInsert.execute());
        FAIL() << "an insert into another studio was accepted";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Http);
        EXPECT_EQ(e.code().toStdString(), "42501");
    }

    // The owner's own update changes exactly that row; the amount is unchanged by the stranger.
    FilterBuilder mine = owner->from("expenses").update(QJsonObject{{"amount", 99.9}});
    mine.eq("id", id);
    const QJsonArray changed = test::wait(mine.execute());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_DOUBLE_EQ(changed.first().toObject().value("amount").toDouble(), 99.9);
    // A count of 1 shows that none of the stranger's writes added a row to the studio.
    FilterBuilder cnt = owner->from("expenses").select("id");
    cnt.eq("workspace_id", ws);
    EXPECT_EQ(test::wait(cnt.count()), 1);
    FilterBuilder maybe = owner->from("expenses").select();
    maybe.eq("id", "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(test::wait(maybe.maybeSingle()).has_value());
}

TEST_F(BackendClient, StreamFollowsAnotherClientsWrites) {
    auto writer = makeClient();
    const QString email = uniqueEmail("stream");
    const QString ws = signUpWithStudio(*writer, email, "Stream-pass-123");
    ASSERT_FALSE(ws.isEmpty());
    auto reader = makeClient();
    test::wait(reader->auth().signInWithPassword(email, "Stream-pass-123"));

    // The reader signs in as a separate client from the writer, so rows can only reach it through
    // the stream. Ordering by date descending puts the newest date first.
    std::unique_ptr<RowStream> stream(
        reader->from("expenses").stream({"id"}).eq("workspace_id", ws).order("date", false).listen());
    ASSERT_TRUE(waitUntil([&] { return stream->status() == RowStream::Status::Ready; }));
    EXPECT_TRUE(stream->rows().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return reader->realtime().isConnected(); }));
    waitUntil([] { return false; }, 500); // the join settles

    // Two rows in one insert; the later date, 2024-03-01, must come first in the stream.
    FilterBuilder ins =
        writer->from("expenses")
            .insert(QJsonArray{QJsonObject{{"workspace_id", ws}, {"amount", 10}, {"date", "2024-01-01"}},
                               QJsonObject{{"workspace_id", ws}, {"amount", 1250}, {"date", "2024-03-01"}}});
    ins.select("id, date");
    const QJsonArray added = test::wait(ins.execute());
    ASSERT_EQ(added.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 2; }));
    EXPECT_EQ(stream->rows().at(0).value("date").toString().toStdString(), "2024-03-01");
    // amount must arrive as a JSON number, not as a string.
    EXPECT_TRUE(stream->rows().at(0).value("amount").isDouble());
    EXPECT_DOUBLE_EQ(stream->rows().at(0).value("amount").toDouble(), 1250.0);

    // Row 1 is the 2024-01-01 row; moving its date to 2024-05-01 must also move it to index 0,
    // with the new amount.
    const QString firstId = stream->rows().at(1).value("id").toString();
    FilterBuilder upd =
        writer->from("expenses").update(QJsonObject{{"amount", 77.25}, {"date", "2024-05-01"}});
    upd.eq("id", firstId);
    test::wait(upd.execute());
    ASSERT_TRUE(waitUntil([&] {
        return stream->rows().size() == 2 && stream->rows().at(0).value("id").toString() == firstId &&
               stream->rows().at(0).value("amount").toDouble() == 77.25;
    }));

    // Deleting that row leaves only the March row.
    FilterBuilder del = writer->from("expenses").remove();
    del.eq("id", firstId);
    test::wait(del.execute());
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 1; }));
    EXPECT_NE(stream->rows().at(0).value("id").toString(), firstId);
}

TEST_F(BackendClient, StorageUploadSignDownloadRemove) {
    auto c = makeClient();
    const QString ws = signUpWithStudio(*c, uniqueEmail("sto"), "Storage-pass-123");
    ASSERT_FALSE(ws.isEmpty());
    const StorageBucket bucket = c->storage().from("receipts");
    // The file name contains a space, which the public URL check below expects percent-encoded as
    // %20.
    const QString path = ws + "/fatura 1.png";
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const UploadResult up = test::wait(bucket.upload(path, png, "image/png"));
    // fullPath carries the bucket name in front of the path.
    EXPECT_EQ(up.fullPath.toStdString(), ("receipts/" + path).toStdString());
    EXPECT_EQ(test::wait(bucket.download(path)), png);
    const QUrl signedUrl = test::wait(bucket.createSignedUrl(path, 60));
    EXPECT_TRUE(signedUrl.toString().contains("token="));
    // The signed URL is fetched with a plain network manager, without the client's headers, so the
    // token in the URL alone must grant access.
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(signedUrl));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), png);
    reply->deleteLater();
    EXPECT_TRUE(bucket.getPublicUrl(path).toEncoded().endsWith(
        ("/object/public/receipts/" + ws + "/fatura%201.png").toUtf8()));
    const QJsonArray removed = test::wait(bucket.remove({path}));
    EXPECT_EQ(removed.size(), 1);
    // After removal, a download throws instead of returning empty data.
    EXPECT_THROW(test::wait(bucket.download(path)), BackendError);
}

// A second server process of our own over the same database, with a short token
// lifetime; it can be stopped and started again on the same port.
class PrivateServer {
public:
    // Writes its own copy of server.conf into the temporary directory, replacing the port,
    // external URL, log path and token lifetime. It then starts the server binary and waits up to
    // 10 s for the port to accept connections. Port 0 picks a free port by letting a throwaway
    // listener bind one; passing the old port lets a restarted server come back at the same
    // address. Returns false if the files are missing or the server does not start.
    bool start(int jwtExpiry, quint16 port = 0) {
        const QString local = qEnvironmentVariable("NV_LOCAL_DIR");
        const QString build = qEnvironmentVariable("NV_BUILD_DIR");
        QFile conf(local + "/server.conf");
        m_bin = build + "/server/nv-server";
        if (!conf.open(QIODevice::ReadOnly) || !QFile::exists(m_bin)) return false;
        if (port == 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        m_port = port;
        QByteArray out;
        for (const QByteArray& line : conf.readAll().split('\n')) {
            if (line.startsWith("NV_SERVER_PORT=") || line.startsWith("API_EXTERNAL_URL=") ||
                line.startsWith("NV_SERVER_LOG=") || line.startsWith("JWT_EXPIRY="))
                continue;
            out += line + '\n';
        }
        out += "NV_SERVER_PORT=" + QByteArray::number(port) + "\n";
        out += "API_EXTERNAL_URL=http://127.0.0.1:" + QByteArray::number(port) + "\n";
        out += "NV_SERVER_LOG=" + m_dir.filePath("server.log").toUtf8() + "\n";
        out += "JWT_EXPIRY=" + QByteArray::number(jwtExpiry) + "\n";
        QFile mine(m_dir.filePath("server.conf"));
        // The copy holds the rest of the original configuration, so it is created readable and
        // writable by the owner only.
        if (!mine.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
        mine.write(out);
        mine.close();
        // The server's stderr goes to the test's stderr; its log goes to the file set above.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(m_bin, {"--config", mine.fileName()});
        if (!m_proc.waitForStarted(5000)) return false;
        return waitUntil([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(100);
        });
    }
    // Terminates the process first and kills it if it has not exited after 5 s. The destructor
    // calls this, so a failed assertion does not leave the server running.
    void stop() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    ~PrivateServer() { stop(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    quint16 port() const { return m_port; }

private:
    // Holds the configuration copy and the log, and is removed along with the object.
    QTemporaryDir m_dir;
    QString m_bin;
    QProcess m_proc;
    quint16 m_port = 0;
};

TEST_F(BackendClient, ShortLivedTokensAreRefreshedAndStreamsSurviveARestart) {
    PrivateServer server;
    // Tokens from this server last 4 seconds, short enough to see refreshes within the test.
    if (!server.start(/*jwtExpiry=*/4))
        GTEST_SKIP() << "cannot start a private server (NV_LOCAL_DIR/NV_BUILD_DIR)";

    auto writer = makeClient();
    const QString email = uniqueEmail("short");
    const QString ws = signUpWithStudio(*writer, email, "Short-pass-123");
    ASSERT_FALSE(ws.isEmpty());

    // c talks to the private server while writer uses the shared backend; both sit on the same
    // database, so writer's rows reach c's stream.
    auto c = makeClient(nullptr, server.url());
    test::wait(c->initialize());
    const AuthResponse r = test::wait(c->auth().signInWithPassword(email, "Short-pass-123"));
    ASSERT_TRUE(r.session.has_value());
    EXPECT_LE(r.session->expiresIn, 4);
    QList<AuthChangeEvent> events;
    // ctx scopes the connection to this test, so the lambda stops receiving once ctx is destroyed.
    QObject ctx;
    QObject::connect(&c->auth(), &AuthClient::authStateChanged, &ctx,
                     [&](const AuthState& s) { events.append(s.event); });
    // The timer refreshes ahead of expiry, again and again.
    ASSERT_TRUE(waitUntil([&] { return events.count(AuthChangeEvent::TokenRefreshed) >= 2; }, 12000));
    EXPECT_NE(c->auth().currentSession()->accessToken, r.session->accessToken);

    // A client that does not refresh by itself refreshes before a request with an expired token.
    ClientOptions lazyOptions;
    lazyOptions.sessionStore = std::make_shared<MemorySessionStore>();
    lazyOptions.auth.autoRefreshToken = false;
    SupabaseClient lazy(server.url(), env().value("SUPABASE_ANON_KEY"), lazyOptions);
    test::wait(lazy.auth().signInWithPassword(email, "Short-pass-123"));
    const QString oldToken = lazy.auth().currentSession()->accessToken;
    // Waiting 5 s outlasts the 4-second token, so the query below succeeds only if the client
    // refreshes first; the changed token proves that it did.
    waitUntil([] { return false; }, 5000);
    FilterBuilder q = lazy.from("workspaces").select("id");
    q.eq("id", ws);
    EXPECT_EQ(test::wait(q.execute()).size(), 1);
    EXPECT_NE(lazy.auth().currentSession()->accessToken, oldToken);

    // Stream through the private server; it goes away, rows change meanwhile, it comes back.
    RealtimeClient::Timing timing;
    // Short reconnect delays keep the restart within the 15 s wait below.
    timing.reconnectAfterMs = {200, 500, 1000};
    c->realtime().setTiming(timing);
    std::unique_ptr<RowStream> stream(
        c->from("expenses").stream().eq("workspace_id", ws).order("date", false).listen());
    ASSERT_TRUE(waitUntil(
        [&] { return stream->status() == RowStream::Status::Ready && c->realtime().isConnected(); }));
    waitUntil([] { return false; }, 500);
    FilterBuilder first = writer->from("expenses").insert(QJsonObject{{"workspace_id", ws}, {"amount", 1}});
    test::wait(first.execute());
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 1; }));

    // While the server is down, the writer inserts through the shared backend. After a restart on
    // the same port, the stream must pick up that missed row (size 2) as well as a later live one
    // (size 3).
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !c->realtime().isConnected(); }));
    FilterBuilder during = writer->from("expenses").insert(QJsonObject{{"workspace_id", ws}, {"amount", 2}});
    test::wait(during.execute());
    const quint16 port = server.port();
    ASSERT_TRUE(server.start(4, port));
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 2; }, 15000));
    FilterBuilder after = writer->from("expenses").insert(QJsonObject{{"workspace_id", ws}, {"amount", 3}});
    test::wait(after.execute());
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 3; }));
}

} // namespace
