/*
 * Tests the main shell against the local backend with two people, an owner and a member, each
 * holding their own AppState on their own client. initTestCase has the owner create four studios
 * and invite the member to each, Shell Beta as "partner" and the rest as "member". QtTest then
 * runs the slots in declaration order on the same member and shell, and each slot relies on what
 * the one before left behind. The sequence is: read the invitations, fail on a withdrawn one,
 * accept two, decline one, switch studios, sign out. Person finds banner cards, buttons and
 * notices by object name and label text.
 */
#include <nv_test/backend_fixture.h>

#include "app_main_shell.h"
#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/widgets/shell/main_shell.h"
#include "core/widgets/shell/responsive_scaffold.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/widgets/profile_dialog.h"
#include "features/workspace/presentation/widgets/pending_invitations_banner.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include <nv/backend/supabase_client.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace nv;
using namespace nv_test;

namespace {

const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");
// Upper bound in ms for every wait on a backend round trip in this file.
constexpr int kBackendWait = 15000;

// One person running the program: the whole root state on a client of their own, and
// the main shell in a window once signed in.
struct Person {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    // Stays null until openShell, so switcher(), banner() and the card helpers work only after it.
    MainShell* shell = nullptr;

    Person() {
        AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, o);
        state->env.setForTesting({}); // no SMTP: invitations use the backend's sign-in link
        state->session.setClient(newClient());
    }
    ~Person() {
        host.reset();
        state.reset();
    }
    bool signUp(const QString& email, const QString& name, const QString& studio) {
        // The fourth argument is true exactly when no studio name is given; that is how the member
        // signs up without a studio of their own.
        return wait(state->auth.controller().signUp("USD", name, email, studio.isEmpty(), kPassword, studio));
    }
    void openShell() {
        // The host owns the shell through Qt parenting, so resetting host destroys the shell; the
        // destructor does this before the state it reads goes away.
        host = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(host.get());
        col->setContentsMargins(0, 0, 0, 0);
        shell = makeMainShell(*state, host.get());
        col->addWidget(shell);
        host->resize(1280, 800);
        host->show();
        QApplication::setActiveWindow(host.get());
    }
    bool listsLoaded() const {
        // True once both the studio list and the invitation list hold data, and false after
        // kBackendWait without them.
        return QTest::qWaitFor(
            [this] {
                return state->workspace.userWorkspaces.peek().hasData() &&
                       state->workspace.myPendingInvitations.peek().hasData();
            },
            kBackendWait);
    }
    StudioSwitcherWidget* switcher() const { return shell->findChild<StudioSwitcherWidget*>(); }
    PendingInvitationsBanner* banner() const { return shell->findChild<PendingInvitationsBanner*>(); }
    QFrame* card(const QString& studioName) const {
        // Matches on the card's studio label and returns null when no such card is shown, which
        // tests use to see a card removed.
        for (QFrame* c : banner()->cards())
            if (c->findChild<QLabel*>("invitationStudio")->text() == studioName) return c;
        return nullptr;
    }
    QPushButton* button(const QString& studioName, const char* name) const {
        QFrame* c = card(studioName);
        return c ? c->findChild<QPushButton*>(name) : nullptr;
    }
    // Sorted so the order the banner lays cards out in does not matter.
    QStringList cardStudios() const {
        QStringList out;
        for (QFrame* c : banner()->cards()) out << c->findChild<QLabel*>("invitationStudio")->text();
        out.sort();
        return out;
    }
    QStringList noticeTexts() const {
        QStringList out;
        // Only notices that are not hidden are read, so texts of notices already dismissed are not
        // counted.
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) out << w->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        return out;
    }
    QString currentId() const {
        const auto c = state->workspace.currentWorkspace.peek();
        return c ? c->id : QString();
    }
};

} // namespace

class TstShellBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<Person> owner;
    std::unique_ptr<Person> member;
    QHash<QString, QString> studioIds; // name → id, the owner's studios

private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        AppTheme::apply(*qApp);
        owner = std::make_unique<Person>();
        member = std::make_unique<Person>();
        const QString memberEmail = uniqueEmail("shell-member");
        // The member signs up through an invitation flow: no studio of their own.
        QVERIFY(member->signUp(memberEmail, "Deniz Kaya", QString()));

        // The owner's four studios, each inviting the member.
        QVERIFY(owner->signUp(uniqueEmail("shell-owner"), "Ayşe Örnek", "Shell Alpha"));
        QVERIFY(owner->listsLoaded());
        // Right after sign-up the new studio is the current one, so its id is read from
        // currentWorkspace.
        studioIds.insert("Shell Alpha", owner->currentId());
        QVERIFY(wait(owner->state->workspaceActions.inviteMember(memberEmail, WorkspacePermissions::member(),
                                                                 "member")));
        for (const QString name : {"Shell Beta", "Shell Gamma", "Shell Delta"}) {
            QVERIFY(wait(owner->state->workspaceActions.createWorkspace("USD", name)));
            // createWorkspace makes the new studio current; this check guards the id read on the
            // next line.
            QCOMPARE(owner->state->workspace.currentWorkspace.peek()->studioName, name);
            studioIds.insert(name, owner->currentId());
            // Beta is the only studio inviting as "partner", which is why later slots expect its
            // badge and role to differ from the others.
            QVERIFY2(wait(owner->state->workspaceActions.inviteMember(
                         memberEmail, WorkspacePermissions::member(),
                         name == u"Shell Beta" ? "partner" : "member")),
                     qPrintable(owner->state->workspaceActions.status.peek().error));
        }
    }

    void user_without_studio() {
        // The member was signed in before the invitations were sent: read the list again.
        wait(member->state->workspace.refreshMyPendingInvitations());
        member->openShell();
        QVERIFY(member->listsLoaded());
        QVERIFY(member->state->workspace.userWorkspaces.peek().value()->isEmpty());
        StudioSwitcherWidget* sw = member->switcher();
        // The switcher shows this placeholder while the member has no studio at all.
        QCOMPARE(sw->studioNameText(), QString("Stüdyo Yükleniyor..."));
        QCOMPARE(sw->roleText(), QString("ÜYE"));
        StudioSwitcherMenu* menu = sw->openMenu();
        QCOMPARE(menu->heading()->text(), QString("STÜDYOLARINIZ"));
        QVERIFY(menu->items().isEmpty());
        menu->close();

        QVERIFY(member->banner()->isVisibleTo(member->host.get()));
        QCOMPARE(member->cardStudios(),
                 (QStringList{"Shell Alpha", "Shell Beta", "Shell Delta", "Shell Gamma"}));
        QCOMPARE(member->card("Shell Beta")->findChild<QLabel*>("invitationRole")->text(), QString("ORTAK"));
        QVERIFY(
            member->card("Shell Alpha")
                ->findChild<QLabel*>("invitationText")
                ->text()
                .endsWith(" sizi bu stüdyoya davet etti. Projelerde ve finansal süreçlerde birlikte çalışmak "
                          "için daveti kabul edebilirsiniz."));
    }

    void failure_leaves_the_card_without_a_message() {
        // The owner withdraws the invitation while the card is still shown.
        QFrame* card = member->card("Shell Gamma");
        QVERIFY(card);
        // The id is taken from the card, so the owner cancels exactly the invitation the member is
        // still looking at.
        const QString invitationId = card->property("invitationId").toString();
        wait(WorkspaceRepository(owner->state->session.client.peek()).cancelInvitation(invitationId));

        // Both buttons must fail the same way: the card and its enabled button stay, no notice
        // appears and no studio becomes current.
        for (const char* button : {"acceptInvitation", "declineInvitation"}) {
            QVERIFY(member->button("Shell Gamma", button));
            member->button("Shell Gamma", button)->click();
            QTRY_VERIFY_WITH_TIMEOUT(member->state->workspaceActions.status.peek().isFailed(), kBackendWait);
            // Lets the widgets react to the failed status before their state is checked.
            QCoreApplication::processEvents();
            QVERIFY2(member->card("Shell Gamma"), button);
            QVERIFY(member->button("Shell Gamma", button)->isEnabled());
            QVERIFY(member->noticeTexts().isEmpty());
            QVERIFY(member->currentId().isEmpty());
        }
    }

    void accepting_selects_the_studio_and_says_so() {
        QVERIFY(member->button("Shell Beta", "acceptInvitation"));
        member->button("Shell Beta", "acceptInvitation")->click();
        QTRY_COMPARE_WITH_TIMEOUT(member->currentId(), studioIds["Shell Beta"], kBackendWait);
        // The accepted invitation's card leaves the banner once the list is read again.
        QTRY_VERIFY_WITH_TIMEOUT(!member->card("Shell Beta"), kBackendWait);
        QTRY_VERIFY(member->noticeTexts().contains("\"Shell Beta\" stüdyosuna başarıyla katıldınız!"));

        // Another studio is selected now; accepting an older studio's invitation switches to it
        // once the refreshed list holds it.
        QVERIFY(member->button("Shell Alpha", "acceptInvitation"));
        // Beta is current at this point, so this checks that accepting also switches away from an
        // already selected studio.
        member->button("Shell Alpha", "acceptInvitation")->click();
        QTRY_COMPARE_WITH_TIMEOUT(member->currentId(), studioIds["Shell Alpha"], kBackendWait);
        QTRY_VERIFY(member->noticeTexts().contains("\"Shell Alpha\" stüdyosuna başarıyla katıldınız!"));
        QCOMPARE(member->switcher()->studioNameText(), QString("Shell Alpha"));
        QCOMPARE(member->switcher()->roleText(), QString("ÜYE"));
        // The refreshed list no longer holds the withdrawn invitation either.
        QCOMPARE(member->cardStudios(), (QStringList{"Shell Delta"}));
    }

    void declining_removes_the_card() {
        QVERIFY(member->button("Shell Delta", "declineInvitation"));
        member->button("Shell Delta", "declineInvitation")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!member->card("Shell Delta"), kBackendWait);
        QTRY_VERIFY(member->noticeTexts().contains("Davet reddedildi."));
        for (QWidget* w : member->host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (w->findChild<QLabel*>("noticeText")->text() == u"Davet reddedildi.")
                QCOMPARE(w->property("noticeKind").toString(), QString("neutral")); // slate, from the theme
        // No membership came of it.
        wait(member->state->workspace.refreshUserWorkspaces());
        for (const WorkspaceModel& w : *member->state->workspace.userWorkspaces.peek().value())
            QVERIFY(w.id != studioIds["Shell Delta"]);
    }

    void switching_changes_the_current_studio() {
        StudioSwitcherWidget* sw = member->switcher();
        StudioSwitcherMenu* menu = sw->openMenu();
        QStringList names;
        for (StudioMenuItem* i : menu->items()) names << i->text();
        names.sort();
        // Only the two accepted studios are listed; the declined and withdrawn ones are absent.
        QCOMPARE(names, (QStringList{"Shell Alpha", "Shell Beta"}));
        StudioMenuItem* beta = nullptr;
        for (StudioMenuItem* i : menu->items())
            if (i->text() == u"Shell Beta") beta = i;
        // Alpha was left current by the previous slot, so Beta is not current.
        QVERIFY(!beta->isCurrent());
        QCOMPARE(beta->badgeText(), QString("ORTAK"));
        QTest::mouseClick(beta, Qt::LeftButton);
        QCOMPARE(member->currentId(), studioIds["Shell Beta"]);
        QCOMPARE(sw->studioNameText(), QString("Shell Beta"));
        QCOMPARE(sw->roleText(), QString("ORTAK"));
        // The members of the newly current studio are read again.
        QTRY_VERIFY_WITH_TIMEOUT(
            member->state->workspace.currentWorkspaceMembers.peek().hasData() &&
                member->state->workspace.currentWorkspaceMembers.peek().value()->size() == 2,
            kBackendWait);

        // Choosing the current studio again changes nothing visible.
        menu = sw->openMenu();
        for (StudioMenuItem* i : menu->items())
            if (i->isCurrent()) QTest::mouseClick(i, Qt::LeftButton);
        QCOMPARE(member->currentId(), studioIds["Shell Beta"]);
        QCOMPARE(sw->studioNameText(), QString("Shell Beta"));
    }

    void sign_out_at_once() {
        QVERIFY(member->state->session.isSignedIn());
        auto* signOut = member->shell->scaffold()->sidebar()->signOutItem();
        QCOMPARE(signOut->text(), QString("Çıkış Yap"));
        QTest::mouseClick(signOut, Qt::LeftButton);
        // Sign-out is checked through the session state; the bound leaves room for any backend
        // call.
        QTRY_VERIFY_WITH_TIMEOUT(!member->state->session.isSignedIn(), kBackendWait);
        // The user chip hides once nobody is signed in.
        QVERIFY(!member->shell->userChip()->isVisibleTo(member->host.get()));
    }
};

QTEST_MAIN(TstShellBackend)
#include "tst_shell_backend.moc"
