// Links the operating system hands to a copy that is already running: an invitation goes
// to the login screen (held like a start link), a link with a session or an error goes to
// the backend client, anything else is ignored.
#include <nv_test/backend_fixture.h>
#include <nv_test/fake_transport.h>

#include "app_state.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "nortavale_app.h"

#include <QJsonDocument>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace nv;
using namespace std::chrono_literals;

namespace {

// One started app whose fake transport answers 200 with a user only for `/auth/v1/user` and 404
// for everything else. A link that yields a session therefore causes one user fetch that the test
// can count.
struct Running {
    QTemporaryDir dir;
    std::shared_ptr<backend::test::FakeTransport> transport =
        std::make_shared<backend::test::FakeTransport>([](const backend::HttpRequest& r) {
            if (r.url.path() == "/auth/v1/user")
                return backend::test::json(
                    200, R"({"id":"u-link","email":"link@studio.test","user_metadata":{}})");
            return backend::test::json(404, R"({"message":"no route"})");
        });
    std::unique_ptr<AppState> state;
    std::unique_ptr<NortaValeApp> app;

    // Writes a `.env` with both backend keys so configuration can initialize. Every client gets an
    // in-memory session store, the shared fake transport and automatic refresh turned off.
    Running() {
        QFile env(dir.filePath(".env"));
        (void)env.open(QIODevice::WriteOnly);
        env.write("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n");
        env.close();
        AppState::Options o;
        o.startup.envPath = env.fileName();
        o.startup.makeClient = [this](const QUrl& url, const QString& key) {
            backend::ClientOptions co;
            co.sessionStore = std::make_shared<backend::MemorySessionStore>();
            co.transport = transport;
            co.auth.autoRefreshToken = false;
            return std::make_shared<backend::SupabaseClient>(url, key, co);
        };
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, o);
        app = std::make_unique<NortaValeApp>(*state);
    }
    // Resets the app before the AppState it was built from, which also happens before the
    // temporary folder is removed.
    ~Running() {
        app.reset();
        state.reset();
    }
};

} // namespace

class TstRunningLinks : public QObject {
    Q_OBJECT
private slots:
    void routed_by_kind_data() {
        const QByteArray claims =
            QJsonDocument(QJsonObject{{"email", "new@studio.test"}, {"exp", qint64(4102444800)}})
                .toJson(QJsonDocument::Compact)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = "h." + QString::fromLatin1(claims) + ".s";
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("invitation");  // the login screen shows it
        QTest::addColumn<bool>("heldSession"); // a session kept aside for the invited sign-up
        QTest::addColumn<bool>("signedIn");    // the client took a session from it
        QTest::addColumn<QString>("logLine");  // the client reported an error
        QTest::newRow("invitation") << "nortavale://invite?email=new%40studio.test&studio=Brightmoss" << true
                                    << false << false << "";
        // The invitation appears on the login screen and its session is kept aside, but nobody is
        // signed in and no user fetch happens.
        QTest::newRow("invitation carrying a session is not signed in with")
            << "nortavale://invite?email=new%40studio.test&studio=Brightmoss#access_token=" + token +
                   "&refresh_token=RT&expires_in=3600&type=invite"
            << true << true << false << "";
        QTest::newRow("sign-in link with a session")
            << "nortavale://login#access_token=AT-L&refresh_token=RT-L&expires_in=3600&type=magiclink"
            << false << false << true << "";
        // The error fragment signs nobody in, and the client logs a line starting with the given
        // prefix.
        QTest::newRow("link with an error")
            << "nortavale://login#error=access_denied&error_code=otp_expired&error_description=Link+expired"
            << false << false << false << "[DeepLink] Session recovery error: ";
        // An `email` query alone does not make an invitation, so this link changes nothing.
        QTest::newRow("plain link") << "nortavale://open?email=x%40studio.test" << false << false << false
                                    << "";
    }
    void routed_by_kind() {
        QFETCH(QString, link);
        QFETCH(bool, invitation);
        QFETCH(bool, heldSession);
        QFETCH(bool, signedIn);
        QFETCH(QString, logLine);
        // Captures the log before the app starts so every line from start-up onward is recorded.
        nv_test::LogCapture log;
        Running r;
        QTRY_VERIFY(r.state->config.isInitialized());
        // The link is sent only once the login screen exists, so the invitation checks have a
        // screen to read.
        QTRY_VERIFY(r.app->window()->findChild<LoginScreen*>());
        // QPointer reads as null if the screen is deleted after the link, and then the check below
        // skips it.
        QPointer<LoginScreen> login = r.app->window()->findChild<LoginScreen*>();
        // Clearing the request log leaves only requests caused by the link for the count below.
        r.transport->requests.clear();
        r.app->receiveLink(link);
        if (invitation) QTRY_COMPARE(login->invitationStudio(), std::optional<QString>("Brightmoss"));
        if (signedIn) QTRY_VERIFY(r.state->session.isSignedIn());
        if (!logLine.isEmpty()) QTRY_VERIFY2(log.has(logLine), qPrintable(log.joined()));
        // Gives late effects of the link time to appear before the checks that expect nothing to
        // have happened.
        QTest::qWait(100);
        QCOMPARE(r.state->session.isSignedIn(), signedIn);
        // One user fetch when the link signed someone in, none otherwise.
        QCOMPARE(r.transport->countPath("/auth/v1/user"), signedIn ? 1 : 0);
        if (!invitation && login) QCOMPARE(login->invitationStudio(), std::nullopt);
        // A session is held only in the invitation-with-session row, and its email comes from the
        // token's claims.
        QCOMPARE(r.state->auth.invitationLinkSession.peek().has_value(), heldSession);
        if (heldSession)
            QCOMPARE(r.state->auth.invitationLinkSession.peek()->email, QString("new@studio.test"));
    }
};

QTEST_MAIN(TstRunningLinks)
#include "tst_running_links.moc"
