// The login screen against the local backend: an invitation e-mail's link opened as the
// start argument leads to setting a password and into the shell; recovery by e-mailed
// code signs in.
#include <nv_test/backend_fixture.h>

#include "app_initializer.h"
#include "app_state.h"
#include "auth_gate.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/widgets/forgot_password_dialog.h"
#include "nortavale_app.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace nv_test;

namespace {

// Reused as the accepted password in every case.
const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

// Takes the first URL in the mail's plain text that contains /auth/v1/verify, up to the next
// whitespace; gives an empty string when none matches.
QString verifyLinkIn(const QJsonObject& mail) {
    static const QRegularExpression re(QStringLiteral("(http\\S+/auth/v1/verify\\S+)"));
    return re.match(mail.value("text").toString()).captured(1);
}

// The whole program (state, window, start-up, gate, login screen) on the local backend,
// with sessions in memory.
struct Program {
    // Holds the .env and preferences files for this Program only, so runs never share files.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<NortaValeApp> app;

    // Writes a .env with the backend's URL and anon key and starts the app from it, as a normal
    // launch would; each client gets an in-memory session store, so no session outlives the
    // Program.
    explicit Program(std::optional<QString> startLink) {
        QFile env(dir.filePath(".env"));
        env.open(QIODevice::WriteOnly);
        env.write(("SUPABASE_URL=" + nv_test::env("SUPABASE_URL") +
                   "\nSUPABASE_ANON_KEY=" + nv_test::env("SUPABASE_ANON_KEY") + "\n")
                      .toUtf8());
        env.close();
        AppState::Options o;
        o.startup.envPath = env.fileName();
        o.startup.makeClient = [](const QUrl& url, const QString& key) {
            backend::ClientOptions co;
            co.sessionStore = std::make_shared<backend::MemorySessionStore>();
            return std::make_shared<backend::SupabaseClient>(url, key, co);
        };
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // The optional link is handed over as the program's start argument; std::nullopt starts at
        // the plain login screen.
        state = std::make_unique<AppState>(std::move(startLink), o);
        app = std::make_unique<NortaValeApp>(*state);
        app->window()->resize(1280, 820);
        app->show();
    }
    QWidget* window() const { return app->window(); }
    // Null until the gate shows the login screen, which is why the cases poll for it.
    LoginScreen* login() const { return window()->findChild<LoginScreen*>(); }
    // False while no gate exists yet.
    bool showsShell() const {
        auto* gate = window()->findChild<AuthGate*>();
        return gate && gate->showsShell();
    }
    template <typename T>
    T* find(const char* name) const {
        // Finds a child by object name; gives null when no child of that type and name exists.
        return window()->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace

class TstLoginE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
    }

    // Path: the invitation link starts the program in set-password mode, the form is filled and
    // submitted, and the shell opens for the invited address.
    void invitation_link_then_password_then_shell() {
        const QString invitee = uniqueEmail("e2e-invitee");
        // The program's own link from the verification redirect; on failure the response body,
        // which then shows in the check's message.
        const QString landing = invitationLanding(invitee);
        QVERIFY2(landing.startsWith("nortavale://invite"), qPrintable(landing));

        // The program starts with that link: the invitation, not the shell.
        Program program(landing);
        QTRY_VERIFY_WITH_TIMEOUT(program.login() && program.login()->setPasswordMode(), 15000);
        QVERIFY(!program.showsShell());
        // The studio name given when the owner signed up in invitationLanding.
        QCOMPARE(program.login()->invitationStudio(), std::optional<QString>("Brightmoss Interactive"));
        QCOMPARE(program.find<QLineEdit>("emailEdit")->text(), invitee);
        // The invitation fixes the address, so the field is filled and read-only.
        QVERIFY(program.find<QLineEdit>("emailEdit")->isReadOnly());

        program.find<QLineEdit>("nameEdit")->setText("Deniz Kaya");
        program.find<QLineEdit>("passwordEdit")->setText(kPassword);
        program.find<QLineEdit>("repeatEdit")->setText(kPassword);
        program.find<QPushButton>("submitButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        // The password and the name were saved before the shell opened.
        QCOMPARE(program.state->auth.displayName(), std::optional<QString>("Deniz Kaya"));
        QCOMPARE(program.state->session.currentUser.get()->email, invitee);
        // The controller must finish without failing after the shell is shown.
        QTRY_VERIFY(!program.state->auth.controller().status.get().isLoading());
        QVERIFY(!program.state->auth.controller().status.get().isFailed());

        // The new password works elsewhere.
        QVERIFY(wait(newClient()->auth().signInWithPassword(invitee, kPassword)).session);
    }

    void invitation_with_a_refused_password_stays_on_the_login_screen() {
        const QString invitee = uniqueEmail("e2e-refused");
        const QString landing = invitationLanding(invitee);
        QVERIFY2(landing.startsWith("nortavale://invite"), qPrintable(landing));
        // Long enough for the form, too long for the server's policy.
        const QString refused = QString(80, u'p') + "1A!";

        // The completion itself: the server refuses the password given with the link's
        // session, and that session never becomes the signed-in one.
        {
            // The same completion is first done without the UI on a fresh client, counting
            // authStateChanged signals; a refused password must give weak_password, no session and
            // zero events.
            auto client = newClient();
            int events = 0;
            QObject::connect(&client->auth(), &backend::AuthClient::authStateChanged,
                             [&events] { ++events; });
            const auto link = InvitationLinkSession::fromLink(QUrl(landing));
            QVERIFY(link);
            const auto error = errorOf(
                AuthRepository(client).completeInvitedUserSignup("Deniz Kaya", invitee, refused, link));
            QVERIFY(error);
            // The error is rethrown only to read a BackendError's code.
            try {
                std::rethrow_exception(error);
            } catch (const backend::BackendError& e) {
                QCOMPARE(e.code(), QString("weak_password"));
            }
            QVERIFY(!client->auth().currentSession());
            QCOMPARE(events, 0);
        }

        Program program(landing);
        QTRY_VERIFY_WITH_TIMEOUT(program.login() && program.login()->setPasswordMode(), 15000);
        program.find<QLineEdit>("nameEdit")->setText("Deniz Kaya");
        program.find<QLineEdit>("passwordEdit")->setText(refused);
        program.find<QLineEdit>("repeatEdit")->setText(refused);
        program.find<QPushButton>("submitButton")->click();
        // The same refusal through the UI must show the message and leave the error label visible.
        QTRY_VERIFY_WITH_TIMEOUT(program.login()->errorMessage().has_value(), 15000);
        QCOMPARE(*program.login()->errorMessage(),
                 QString("Şifreniz güvenlik gereksinimlerini karşılamıyor. En az 8 karakter içermelidir."));
        QVERIFY(program.find<QLabel>("errorText")->isVisibleTo(program.window()));
        // Nobody is signed in, now or a moment later.
        QTest::qWait(300);
        QVERIFY(!program.showsShell());
        QVERIFY(!program.state->session.isSignedIn());
        // The program's own client must also hold no session.
        QVERIFY(!program.state->session.client.peek()->auth().currentSession());
        // A separate client cannot sign in with the refused password, so it was never stored.
        QVERIFY(errorOf(newClient()->auth().signInWithPassword(invitee, refused)));

        // The link's session is still there for a second try with an accepted password.
        program.find<QLineEdit>("passwordEdit")->setText(kPassword);
        program.find<QLineEdit>("repeatEdit")->setText(kPassword);
        program.find<QPushButton>("submitButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        // The second submit with the accepted password opens the shell and saves the name.
        QCOMPARE(program.state->auth.displayName(), std::optional<QString>("Deniz Kaya"));
    }

private:
    // A studio owner invites an address without an account; the backend's mail leads
    // through its verification page to the program's link, which is returned.
    QString invitationLanding(const QString& invitee) {
        // The owner signs up with a new studio, invites the address and waits for the mail; each
        // failed step returns an empty string, which then fails the caller's prefix check.
        const QString ownerEmail = uniqueEmail("e2e-owner");
        auto owner = newClient();
        AuthRepository ownerRepo(owner);
        if (!wait(ownerRepo.signUp("USD", "Can Yılmaz", ownerEmail, false, kPassword,
                                   "Brightmoss Interactive"))
                 .session)
            return {};
        // Values that give WorkspaceState the owner's client and user.
        state::Value<std::shared_ptr<backend::SupabaseClient>> ownerClient{owner};
        state::Value<std::optional<backend::User>> ownerUser{owner->auth().currentUser()};
        config::EnvStore noSmtp;
        noSmtp.setForTesting({});
        WorkspaceState::Options wo;
        wo.env = &noSmtp;
        WorkspaceState studios(&ownerClient, &ownerUser, wo);
        WorkspaceActionController actions(studios, [] { return std::optional<QString>("Can Yılmaz"); });
        // Invitations go to the current studio, so the helper waits for it first.
        if (!QTest::qWaitFor([&] { return studios.currentWorkspace.peek().has_value(); }, 10000)) return {};
        if (!wait(actions.inviteMember(invitee, WorkspacePermissions::member(), "member"))) return {};
        // Exactly one mail is required, so a second invitation mail counts as a failure.
        const auto mails = waitForMails(invitee, 1);
        if (mails.size() != 1) return {};
        // The verification page is expected to redirect (status 3xx), and its Location header
        // holds the program link.
        const Reply verify = http("GET", QUrl(verifyLinkIn(mails[0])));
        if (verify.status / 100 != 3) return QString::fromUtf8(verify.body);
        return QString::fromUtf8(verify.location);
    }

private slots:
    // Path: the address is typed before the forgot link is clicked, the dialog sends a code and
    // moves to step 2, the mailed six-digit code and a new password are entered, and the success
    // message comes before the shell.
    void recovery_by_code_signs_in() {
        const QString email = uniqueEmail("e2e-recovery");
        seedUser(email, "Old-Passw0rd!", QJsonObject{{"display_name", "Ece"}});
        Program program(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(program.login(), 15000);
        program.find<QLineEdit>("emailEdit")->setText(email);
        program.find<QPushButton>("forgotLink")->click();
        QTRY_VERIFY(program.login()->findChild<ForgotPasswordDialog*>());
        auto* dialog = program.login()->findChild<ForgotPasswordDialog*>();
        auto* primary = dialog->findChild<QPushButton*>("recoveryPrimary");
        primary->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), 2, 10000);

        const auto mails = waitForMails(email, 1);
        QCOMPARE(mails.size(), 1);
        // The first stand-alone run of exactly six digits in the mail text.
        static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
        const QString code = sixDigits.match(mails[0].value("text").toString()).captured(1);
        QCOMPARE(code.size(), 6);
        dialog->findChild<QLineEdit*>("recoveryCode")->setText(code);
        dialog->findChild<QLineEdit*>("recoveryPassword")->setText(kPassword);
        primary->click();
        // The outcome is seen before anyone is signed in; the password is already set.
        auto* message = dialog->findChild<QLabel*>("recoveryMessageText");
        QTRY_COMPARE_WITH_TIMEOUT(message->text(),
                                  QString("Şifreniz başarıyla güncellendi! Giriş yapılıyor..."), 15000);
        QVERIFY(message->isVisibleTo(dialog));
        QVERIFY(dialog->isVisible());
        QVERIFY(!program.showsShell());
        // Started only after the message is seen, so it measures less than the dialog's full
        // delay; the check uses 700 rather than 900 to leave room for that.
        QElapsedTimer shown;
        shown.start();
        // A separate client signs in with the new password while the shell is still hidden, which
        // shows the password was saved before sign-in.
        QVERIFY(wait(newClient()->auth().signInWithPassword(email, kPassword)).session);
        // After its 900 ms the dialog closes and the shell follows.
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 5000);
        QVERIFY2(shown.elapsed() >= 700, qPrintable(QString::number(shown.elapsed())));
        QCOMPARE(program.state->session.currentUser.get()->email, email);
    }

    // An 83-character password is refused; the dialog shows the message, is no longer busy, and
    // nobody is signed in.
    void recovery_with_a_refused_password_signs_nobody_in() {
        const QString email = uniqueEmail("e2e-recovery-refused");
        const QString oldPassword = QStringLiteral("Old-Passw0rd!");
        seedUser(email, oldPassword, QJsonObject{{"display_name", "Ece"}});
        Program program(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(program.login(), 15000);
        program.find<QLineEdit>("emailEdit")->setText(email);
        program.find<QPushButton>("forgotLink")->click();
        QTRY_VERIFY(program.login()->findChild<ForgotPasswordDialog*>());
        auto* dialog = program.login()->findChild<ForgotPasswordDialog*>();
        auto* primary = dialog->findChild<QPushButton*>("recoveryPrimary");
        primary->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), 2, 10000);
        const auto mails = waitForMails(email, 1);
        QCOMPARE(mails.size(), 1);
        static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
        const QString code = sixDigits.match(mails[0].value("text").toString()).captured(1);
        QCOMPARE(code.size(), 6);
        dialog->findChild<QLineEdit*>("recoveryCode")->setText(code);
        dialog->findChild<QLineEdit*>("recoveryPassword")->setText(QString(80, u'r') + "9Z!");
        primary->click();
        auto* message = dialog->findChild<QLabel*>("recoveryMessageText");
        QTRY_COMPARE_WITH_TIMEOUT(
            message->text(),
            QString("Şifreniz güvenlik gereksinimlerini karşılamıyor. En az 8 karakter içermelidir."), 15000);
        QVERIFY(!dialog->busy());
        QTest::qWait(1200); // longer than the success delay: nothing follows
        QVERIFY(dialog->isVisible());
        QVERIFY(!program.showsShell());
        QVERIFY(!program.state->session.isSignedIn());
        QVERIFY(!program.state->session.client.peek()->auth().currentSession());
        // The old password still works, so the refused one replaced nothing.
        QVERIFY(wait(newClient()->auth().signInWithPassword(email, oldPassword)).session);
    }

    void sign_up_over_an_account_with_a_password_keeps_the_error() {
        // Someone signs up with an address that already has an account with a password.
        const QString email = uniqueEmail("e2e-existing");
        seedUser(email, "Their-Passw0rd!", QJsonObject{{"display_name", "Mert"}});
        Program program(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(program.login(), 15000);
        // The sign-up tab shows the name and repeat fields filled in below.
        program.find<QPushButton>("signUpTab")->click();
        program.find<QLineEdit>("nameEdit")->setText("Someone Else");
        program.find<QLineEdit>("emailEdit")->setText(email);
        program.find<QLineEdit>("passwordEdit")->setText(kPassword);
        program.find<QLineEdit>("repeatEdit")->setText(kPassword);
        program.find<QPushButton>("submitButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(program.login()->errorMessage().has_value(), 15000);
        QCOMPARE(*program.login()->errorMessage(),
                 QString("Bu e-posta adresiyle kayıtlı bir hesap zaten mevcut. Lütfen giriş yapın."));
        // Nobody is signed in after the refusal.
        QVERIFY(!program.state->session.isSignedIn());
        // The account is untouched: its own password still works, the typed one does not.
        QVERIFY(wait(newClient()->auth().signInWithPassword(email, "Their-Passw0rd!")).session);
        QVERIFY(errorOf(newClient()->auth().signInWithPassword(email, kPassword)));
    }
};

QTEST_MAIN(TstLoginE2E)
#include "tst_login_e2e.moc"
