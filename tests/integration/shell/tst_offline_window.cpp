// The real program in a real window (a virtual X server): signed in once with the backend
// reachable, then started again while it cannot be reached — the overview fills from the
// local store with the same contents.
#include <nv_test/backend_fixture.h>
#include <nv_test/tcp_relay.h>

#include "features/auth/data/auth_repository.h"

#include <nv/backend/session_store.h>
#include <nv/backend/supabase_client.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nv_test;
using Mode = TcpRelay::Mode;

namespace {

// Used for the account this test creates and for the session stored before the program's first
// run.
const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

struct Run {
    // Stays -1 when the program never started, and is set to -1 when it ended abnormally, for
    // example after being killed.
    int exitCode = -1;
    // Only the last matching line counts; when no line matches it stays empty.
    QString contents; // "startup contents …"
    QString output;
};

} // namespace

class TstOfflineWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Path of the copy made in initTestCase, not the built binary itself.
    QString app;
    QProcessEnvironment env;
    QProcess xvfb;

    // Runs the program with --startup-report while this process keeps the relay going.
    Run start() {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(app, {QStringLiteral("--startup-report")});
        Run run;
        if (!p.waitForStarted(10000)) return run;
        // QTest::qWait keeps this process's event loop running, and with it the relay; a blocking
        // wait would stall the relay. After 90 s the program is killed.
        QDeadlineTimer deadline(90000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
        if (p.state() != QProcess::NotRunning) p.kill();
        p.waitForFinished(5000);
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& line : run.output.split('\n'))
            if (line.startsWith(QLatin1String("startup contents "))) run.contents = line.mid(17);
        return run;
    }

private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        // The program under test comes from the build folder named by NV_BUILD_DIR.
        const QString built = QString::fromUtf8(qgetenv("NV_BUILD_DIR")) + QStringLiteral("/app/nortavale");
        QVERIFY2(QFile::exists(built), qPrintable(built));
        // A display of its own.
        int display = 0;
        // Displays 140 to 199 are scanned, and the first with neither a socket nor a lock file is
        // taken. The scan starts above 0, so 0 can mean only that none was free.
        for (int n = 140; n < 200 && !display; ++n)
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                display = n;
        QVERIFY(display);
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral(":%1").arg(display), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        QVERIFY2(xvfb.waitForStarted(5000), "Xvfb is needed (package xvfb)");
        // Waiting for the socket ensures the display accepts clients before the program is
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)), 10000);

        // A copy of the program beside resources of its own.
        const QString appDir = dir.filePath("app");
        // Each resource except .env is linked into a folder of the copy's own, so the test can
        // write an .env naming the relay without touching the build.
        QDir().mkpath(appDir + "/resources");
        app = appDir + "/nortavale";
        QVERIFY(QFile::copy(built, app));
        const QDir resources(QFileInfo(built).absolutePath() + "/resources");
        for (const QString& entry : resources.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != ".env")
                QFile::link(resources.absoluteFilePath(entry), appDir + "/resources/" + entry);

        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The program's store, configuration and data all land under the temporary folder, away
        // from the real user's files.
        env.insert("HOME", dir.path()); // the store lives in the home's data folder
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("USER", "nv-offline-window"); // a single-instance name of its own
        env.remove("DBUS_SESSION_BUS_ADDRESS");  // no keychain: the session file is read
        env.remove("NV_BACKEND_ENV");
    }

    void cleanupTestCase() {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }

    void the_overview_fills_offline_from_the_store() {
        const QUrl server(nv_test::env("SUPABASE_URL"));
        auto relay = TcpRelay::inFrontOf(server);
        const QUrl address = relay->urlFor(server);
        {
            // This .env points the copied program at the relay, so Refuse cuts it off later.
            QFile file(dir.filePath("app/resources/.env"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("SUPABASE_URL=" + address.toString() +
                        "\nSUPABASE_ANON_KEY=" + nv_test::env("SUPABASE_ANON_KEY") + "\n")
                           .toUtf8());
        }
        // An account with a studio, a project and an expense, signed in once where the
        // program finds its session.
        const QString email = uniqueEmail("offline-window");
        // Gives this process the same XDG_CONFIG_HOME as the program, so the default session path
        // resolves to the file the program will read.
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        // The program's names decide where it looks for the session file.
        QCoreApplication::setApplicationName(QStringLiteral("NortaVale"));
        QCoreApplication::setOrganizationName(QStringLiteral("NortaVale"));
        {
            nv::backend::ClientOptions co;
            // The session this sign-up creates is written where the program looks for it, so its
            // first run starts signed in.
            co.sessionStore = std::make_shared<nv::backend::SettingsSessionStore>(
                nv::backend::defaultSessionFallbackPath());
            co.auth.autoRefreshToken = false;
            auto client =
                std::make_shared<nv::backend::SupabaseClient>(address, nv_test::env("SUPABASE_ANON_KEY"), co);
            nv::AuthRepository repo(client);
            wait(
                repo.signUp("TRY", "Ada Test", email, false, kPassword, QStringLiteral("Çevrimdışı Stüdyo")));
            QVERIFY(client->auth().currentSession());
            const auto studios = wait(client->from("workspaces").select("id").execute());
            QVERIFY(!studios.isEmpty());
            const QString studio = studios.first().toObject().value("id").toString();
            wait(client->from("projects")
                     .insert(QJsonObject{{"workspace_id", studio}, {"name", "Orbit"}})
                     .execute());
            wait(client->from("expenses")
                     .insert(QJsonObject{{"workspace_id", studio},
                                         {"amount", 1250.5},
                                         {"category", "software"},
                                         {"description", "Lisans"},
                                         {"date", "2026-12-01"}})
                     .execute());
        }

        // The first run, with the backend reachable, loads the data and reports its contents.
        const Run online = start();
        QCOMPARE(online.exitCode, 0);
        QVERIFY2(online.contents.contains("1 expenses"), qPrintable(online.output));
        QVERIFY2(online.contents.contains("1 projects"), qPrintable(online.output));

        // From here the program cannot reach the backend, so the second run can only get its
        // contents from the local store.
        relay->setMode(Mode::Refuse);
        const Run offline = start();
        QVERIFY2(offline.exitCode == 0, qPrintable(offline.output));
        // Identical contents mean the overview was filled from the store exactly as it was online.
        QCOMPARE(offline.contents, online.contents);
    }
};

QTEST_GUILESS_MAIN(TstOfflineWindow)
#include "tst_offline_window.moc"
