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

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace nv_test;

namespace {

const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

QString verifyLinkIn(const QJsonObject& mail) {
    static const QRegularExpression re(QStringLiteral("(http\\S+/auth/v1/verify\\S+)"));
    return re.match(mail.value("text").toString()).captured(1);
}

// The whole program (state, window, start-up, gate, login screen) on the local backend,
// with sessions in memory.
struct Program {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<NortaValeApp> app;

    explicit Program(std::optional<QString> startLink) {
        QFile env(dir.filePath(".env"));
        env.open(QIODevice::WriteOnly);
        env.write(("SUPABASE_URL=" + nv_test::env("SUPABASE_URL") + "\nSUPABASE_ANON_KEY=" +
                   nv_test::env("SUPABASE_ANON_KEY") + "\n")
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
        state = std::make_unique<AppState>(std::move(startLink), o);
        app = std::make_unique<NortaValeApp>(*state);
        app->window()->resize(1280, 820);
        app->show();
    }
    QWidget* window() const { return app->window(); }
    LoginScreen* login() const { return window()->findChild<LoginScreen*>(); }
    bool showsShell() const {
        auto* gate = window()->findChild<AuthGate*>();
        return gate && gate->showsShell();
    }
    template <typename T>
    T* find(const char* name) const { return window()->findChild<T*>(QString::fromLatin1(name)); }
};

} // namespace

class TstLoginE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
    }

    void invitation_link_then_password_then_shell() {
        // A studio owner invites an address that has no account yet.
        const QString ownerEmail = uniqueEmail("e2e-owner");
        const QString invitee = uniqueEmail("e2e-invitee");
        auto owner = newClient();
        AuthRepository ownerRepo(owner);
        QVERIFY(wait(ownerRepo.signUp("USD", "Can Yılmaz", ownerEmail, false, kPassword, "Brightmoss Interactive")).session);
        state::Value<std::shared_ptr<backend::SupabaseClient>> ownerClient{owner};
        state::Value<std::optional<backend::User>> ownerUser{owner->auth().currentUser()};
        config::EnvStore noSmtp;
        noSmtp.setForTesting({});
        WorkspaceState::Options wo;
        wo.env = &noSmtp;
        WorkspaceState studios(&ownerClient, &ownerUser, wo);
        WorkspaceActionController actions(studios, [] { return std::optional<QString>("Can Yılmaz"); });
        QVERIFY(QTest::qWaitFor([&] { return studios.currentWorkspace.peek().has_value(); }, 10000));
        QVERIFY(wait(actions.inviteMember(invitee, WorkspacePermissions::member(), "member")));

        // The backend's mail leads through its verification page to the program's link.
        const auto mails = waitForMails(invitee, 1);
        QCOMPARE(mails.size(), 1);
        const Reply verify = http("GET", QUrl(verifyLinkIn(mails[0])));
        QVERIFY2(verify.status / 100 == 3, verify.body.constData());
        const QString landing = QString::fromUtf8(verify.location);
        QVERIFY2(landing.startsWith("nortavale://invite"), qPrintable(landing));

        // The program starts with that link: the invitation, not the shell.
        Program program(landing);
        QTRY_VERIFY_WITH_TIMEOUT(program.login() && program.login()->setPasswordMode(), 15000);
        QVERIFY(!program.showsShell());
        QCOMPARE(program.login()->invitationStudio(), std::optional<QString>("Brightmoss Interactive"));
        QCOMPARE(program.find<QLineEdit>("emailEdit")->text(), invitee);
        QVERIFY(program.find<QLineEdit>("emailEdit")->isReadOnly());

        program.find<QLineEdit>("nameEdit")->setText("Deniz Kaya");
        program.find<QLineEdit>("passwordEdit")->setText(kPassword);
        program.find<QLineEdit>("repeatEdit")->setText(kPassword);
        program.find<QPushButton>("submitButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        // The shell opens with the link's session; the name follows with the updated user.
        QTRY_COMPARE_WITH_TIMEOUT(program.state->auth.displayName(), std::optional<QString>("Deniz Kaya"), 10000);
        QCOMPARE(program.state->session.currentUser.get()->email, invitee);
        QTRY_VERIFY(!program.state->auth.controller().status.get().isLoading());
        QVERIFY(!program.state->auth.controller().status.get().isFailed());

        // The new password works elsewhere.
        QVERIFY(wait(newClient()->auth().signInWithPassword(invitee, kPassword)).session);
    }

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
        static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
        const QString code = sixDigits.match(mails[0].value("text").toString()).captured(1);
        QCOMPARE(code.size(), 6);
        dialog->findChild<QLineEdit*>("recoveryCode")->setText(code);
        dialog->findChild<QLineEdit*>("recoveryPassword")->setText(kPassword);
        primary->click();
        // Verifying the code signs in (the shell opens); the new password follows.
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        const bool newPasswordWorks = QTest::qWaitFor([&] {
            try {
                return wait(newClient()->auth().signInWithPassword(email, kPassword)).session.has_value();
            } catch (const std::exception&) {
                return false;
            }
        }, 10000);
        QVERIFY(newPasswordWorks);
    }
};

QTEST_MAIN(TstLoginE2E)
#include "tst_login_e2e.moc"
