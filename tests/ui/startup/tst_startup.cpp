#include "app_initializer.h"
#include "app_state.h"
#include "auth_gate.h"

#include <nv_test/backend_fixture.h>
#include <nv_test/fake_transport.h>

#include <nv/backend/supabase_client.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

using namespace nv;
using namespace std::chrono_literals;

namespace {

// A plain view named for the screen it stands in for.
QWidget* makeStandIn(const QString& title, QWidget* parent) {
    // The title label is the view's only QLabel, and `shownStandIn()` reads that label back to
    // tell which screen the gate chose.
    auto* view = new QWidget(parent);
    auto* col = new QVBoxLayout(view);
    col->addWidget(new QLabel(title, view));
    return view;
}

// Builds the program's start-up around a configuration file in a temporary folder and
// clients that keep their sessions in memory (no keychain, no network).
struct Harness {
    QTemporaryDir dir;
    std::shared_ptr<backend::MemorySessionStore> store = std::make_shared<backend::MemorySessionStore>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<AppInitializer> initializer;
    // Collected from `phaseChanged` plus the phase read right after construction, so a retry test
    // can compare the whole sequence.
    QList<AppInitializer::Phase> phases; // every view shown, in order
    // Address the most recent client was built with, so a test can check whether file values or
    // defaults were used.
    QUrl createdWith;
    // These defaults are copied into the options only in `start()`, so a test must change them
    // before calling it.
    QString defaultUrl = QStringLiteral("http://127.0.0.1:9");
    QString defaultAnonKey = QStringLiteral("default-anon-key");
    std::chrono::milliseconds initLimit{10000};
    std::shared_ptr<backend::Transport> transport; // null: Qt's network stack

    QString envPath() const { return dir.filePath(".env"); }
    // QVERIFY returns from this void helper on failure; the QFile destructor closes and flushes
    // the file.
    void writeEnv(const QByteArray& content) {
        QFile f(envPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void start(config::EnvStore::Reader reader = {}) {
        SupabaseConfig::Options o;
        o.envPath = envPath();
        o.defaultUrl = defaultUrl;
        o.defaultAnonKey = defaultAnonKey;
        o.reader = std::move(reader);
        // 300 ms, so a reader that sleeps 600 ms runs past the file-loading limit.
        o.envLimit = 300ms;
        o.initLimit = initLimit;
        o.makeClient = [this](const QUrl& url, const QString& key) {
            createdWith = url;
            backend::ClientOptions co;
            co.sessionStore = store;
            co.transport = transport;
            // Automatic token refresh is on only when a test supplies a transport; otherwise the
            // client uses Qt's network stack with refresh off.
            co.auth.autoRefreshToken = transport != nullptr;
            return std::make_shared<backend::SupabaseClient>(url, key, co);
        };
        AppState::Options options;
        options.startup = o;
        options.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, options);
        initializer = std::make_unique<AppInitializer>(state->config, [this](QWidget* parent) {
            return new AuthGate(
                state->session, [](QWidget* p) { return makeStandIn("login", p); },
                [](QWidget* p) { return makeStandIn("shell", p); }, parent);
        });
        // The first attempt starts in the constructor: its splash is already shown.
        phases << initializer->phase();
        QObject::connect(initializer.get(), &AppInitializer::phaseChanged,
                         [this](AppInitializer::Phase p) { phases << p; });
    }
    // Returns an empty string before the gate exists or while it shows nothing; otherwise returns
    // "login" or "shell".
    QString shownStandIn() const {
        auto* gate = initializer->findChild<AuthGate*>();
        if (!gate || !gate->currentWidget()) return {};
        return gate->currentWidget()->findChild<QLabel*>()->text();
    }
    // Stores the session under `storageKeyFor(url)`, so only a client created for the same address
    // finds it. `expiresIn` stays 3600 while `expiresAt` is now plus `expiresInSecs`, so passing 5
    // gives a session that is almost expired.
    void storeSession(const QUrl& url, qint64 expiresInSecs = 3600) {
        backend::Session s;
        s.accessToken = QStringLiteral("header.payload.sig");
        s.refreshToken = QStringLiteral("refresh");
        s.expiresIn = 3600;
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresInSecs;
        s.user = backend::User::fromJson(
            QJsonObject{{"id", "7b4c3c9e-0000-4000-8000-000000000001"}, {"email", "ada@studio.test"}});
        store->values.insert(backend::storageKeyFor(url),
                             QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact)));
    }
};

} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    // A missing file fails with `NotInitializedError`, and each retry starts a new attempt from
    // Running.
    void missing_file_shows_error_view_and_retry_repeats_it() {
        using P = AppInitializer::Phase;
        Harness h;
        h.start();
        QTRY_COMPARE(h.initializer->phase(), P::Failed);
        QCOMPARE(h.phases.first(), P::Running); // the splash came first
        QVERIFY(h.initializer->errorText().contains("NotInitializedError"));
        auto* title = h.initializer->findChild<QLabel*>("initErrorTitle");
        QVERIFY(title && title->isVisibleTo(h.initializer.get()));
        QCOMPARE(title->text(), QString("Initialization Error"));
        QVERIFY(!h.state->config.isInitialized());

        // "Retry" without a file: the splash again, then the same error.
        auto* retry = h.initializer->findChild<QPushButton*>("retryButton");
        QVERIFY(retry);
        h.phases.clear();
        retry->click();
        QTRY_COMPARE(h.initializer->phase(), P::Failed);
        // The retry starts over with a fresh splash rather than jumping straight back to the
        // error.
        QCOMPARE(h.phases, (QList<P>{P::Running, P::Failed}));

        // Now the file exists: retry reloads it and reaches the gate.
        h.writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n");
        h.phases.clear();
        h.initializer->findChild<QPushButton*>("retryButton")->click();
        QTRY_COMPARE(h.initializer->phase(), P::Finished);
        QCOMPARE(h.phases, (QList<P>{P::Running, P::Finished}));
        QVERIFY(h.state->config.isInitialized());
        QCOMPARE(h.shownStandIn(), QString("login"));
    }

    // An empty file, or a reader slower than the limit, fails the same way a missing file does.
    void empty_and_slow_files_fail_like_a_missing_one() {
        {
            Harness h;
            h.writeEnv("");
            h.start();
            QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Failed);
        }
        {
            Harness h;
            h.writeEnv("SUPABASE_URL=http://127.0.0.1:9\n");
            // The file has an address, but the 600 ms read runs past the 300 ms limit, so its
            // content is never used.
            h.start([](const QString& p) {
                QThread::msleep(600); // past the (shortened) limit
                return config::EnvStore::readFile(p);
            });
            QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Failed);
            QVERIFY(h.initializer->errorText().contains("NotInitializedError"));
        }
    }

    // A file that loads but has neither backend key falls back to `defaultUrl` and
    // `defaultAnonKey`; `createdWith` shows the default address was used.
    void file_without_backend_keys_uses_build_defaults() {
        Harness h;
        h.writeEnv("# SMTP only\nSMTP_HOST=mail.test\n");
        h.start();
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Finished);
        QCOMPARE(h.createdWith, QUrl("http://127.0.0.1:9"));
        QCOMPARE(h.shownStandIn(), QString("login"));
    }

    void malformed_address_is_an_initialisation_error() {
        Harness h;
        h.writeEnv("SUPABASE_URL=not a url\nSUPABASE_ANON_KEY=k\n");
        h.start();
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Failed);
        QVERIFY(!h.initializer->errorText().contains("not a url")); // the address is not echoed
        QVERIFY(!h.state->config.isInitialized());
    }

    // A stored session for the configured address puts the shell in front at once, and the
    // signed-in user comes from that stored session.
    void stored_session_opens_the_shell_without_the_login_screen() {
        Harness h;
        h.writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n");
        h.storeSession(QUrl("http://127.0.0.1:9"));
        h.start();
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Finished);
        QCOMPARE(h.shownStandIn(), QString("shell"));
        QVERIFY(h.state->session.currentUser.get().has_value());
        QCOMPARE(h.state->session.currentUser.get()->email, QString("ada@studio.test"));

        // Signing out swaps to the login screen.
        QCoro::waitFor(h.state->session.client.get()->auth().signOut());
        QTRY_COMPARE(h.shownStandIn(), QString("login"));
    }

    void startup_log_lines_data() {
        QTest::addColumn<QByteArray>("env"); // "-": no file
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("line");
        QTest::newRow("no file") << QByteArray("-") << false << "Warning: Could not load .env file: ";
        QTest::newRow("empty file") << QByteArray("") << false << "Warning: Could not load .env file: ";
        QTest::newRow("slow file") << QByteArray("SUPABASE_ANON_KEY=k\n") << true
                                   << "Warning: .env loading timed out.";
        QTest::newRow("malformed address") << QByteArray("SUPABASE_URL=ftp://x\nSUPABASE_ANON_KEY=k\n")
                                           << false << "Supabase initialize error: ";
    }
    void startup_log_lines() {
        QFETCH(QByteArray, env);
        QFETCH(bool, slow);
        QFETCH(QString, line);
        nv_test::LogCapture log;
        Harness h;
        // With "-" no file is written, while an empty QByteArray writes an empty file, so these
        // two rows exercise different paths.
        if (env != "-") h.writeEnv(env);
        config::EnvStore::Reader reader;
        // 600 ms against the 300 ms file-loading limit triggers the time-out log line instead of
        // the load-failure one.
        if (slow)
            reader = [](const QString& p) {
                QThread::msleep(600);
                return config::EnvStore::readFile(p);
            };
        h.start(reader);
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Failed);
        QVERIFY2(log.has(line), qPrintable(log.joined()));
    }

    // Both defaults are blanked in every row so the fallback cannot fill the gap. The expected
    // text names the missing settings joined by " and " and ends with a period, and an empty value
    // counts the same as an absent one.
    void missing_backend_key_is_named_data() {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("defaultUrl");
        QTest::addColumn<QString>("defaultKey");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no address") << QByteArray("SUPABASE_ANON_KEY=k\n") << ""
                                    << ""
                                    << "SUPABASE_URL.";
        QTest::newRow("no key") << QByteArray("SUPABASE_URL=http://127.0.0.1:9\n") << ""
                                << ""
                                << "SUPABASE_ANON_KEY.";
        QTest::newRow("neither") << QByteArray("# nothing\n") << ""
                                 << ""
                                 << "SUPABASE_URL and SUPABASE_ANON_KEY.";
        QTest::newRow("empty values count as missing")
            << QByteArray("SUPABASE_URL=\nSUPABASE_ANON_KEY=\n") << ""
            << ""
            << "SUPABASE_URL and SUPABASE_ANON_KEY.";
    }
    void missing_backend_key_is_named() {
        QFETCH(QByteArray, env);
        QFETCH(QString, defaultUrl);
        QFETCH(QString, defaultKey);
        QFETCH(QString, missing);
        Harness h;
        h.defaultUrl = defaultUrl;
        h.defaultAnonKey = defaultKey;
        h.writeEnv(env);
        h.start();
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Failed);
        QVERIFY2(h.initializer->errorText().contains("Missing backend setting: " + missing),
                 qPrintable(h.initializer->errorText()));
    }

    // The stored session expires in 5 s, so the client refreshes at start. The transport answers
    // after 1500 ms, while `initLimit` is 300 ms. Start-up must therefore give up waiting, log the
    // time-out and finish with the refresh still in flight.
    void a_slow_client_start_is_given_up_after_the_limit() {
        // A stored session that needs refreshing against a backend that answers late.
        nv_test::LogCapture log;
        Harness h;
        auto slow = std::make_shared<backend::test::FakeTransport>(
            [](const backend::HttpRequest&) { return backend::test::json(503, R"({"message":"busy"})"); });
        slow->delay = 1500ms;
        h.transport = slow;
        h.initLimit = 300ms;
        h.writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n");
        h.storeSession(QUrl("http://127.0.0.1:9"), 5); // about to expire: refreshed at start
        QElapsedTimer clock;
        clock.start();
        h.start();
        QTRY_COMPARE_WITH_TIMEOUT(h.initializer->phase(), AppInitializer::Phase::Finished, 1400);
        // A time under 1400 ms, below the transport's 1500 ms delay, shows that Finished did not
        // wait for the refresh answer.
        QVERIFY2(clock.elapsed() < 1400, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(log.has("Warning: Supabase.initialize timed out."));
        QVERIFY(h.state->config.isInitialized());
        // Exactly one refresh request has been sent; its reply is still held back by the transport
        // delay.
        QCOMPARE(slow->countPath("/auth/v1/token"), 1); // the refresh is still on its way
        // The spy is attached after Finished, yet the late refresh still reports completion
        // because its 1500 ms reply has not arrived yet.
        QSignalSpy refreshed(&h.state->session.client.peek()->auth(), &backend::AuthClient::refreshFinished);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 5000);
    }

    // After a successful start, a second `initialize()` keeps the same client. Deleting the file
    // first makes any attempt to reload it fail, so an unchanged client shows nothing was
    // reloaded.
    void a_second_initialize_after_success_returns_at_once() {
        Harness h;
        h.writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n");
        h.start();
        QTRY_COMPARE(h.initializer->phase(), AppInitializer::Phase::Finished);
        const auto client = h.state->session.client.get();
        QFile::remove(h.envPath()); // would fail if it were loaded again
        QCoro::waitFor(h.state->config.initialize());
        QCOMPARE(h.state->session.client.get(), client);
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
