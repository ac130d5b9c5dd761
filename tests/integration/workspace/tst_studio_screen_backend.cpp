// The studio management screen and its dialogs against the local backend and its mail
// catcher: invite, resend, cancel, accept from another client, a permission change that
// takes effect for the member, the activity trail, remove, leave and delete.
#include <nv_test/backend_fixture.h>

#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/spinner_button.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/workspace/data/smtp_sender.h"
#include "features/workspace/presentation/screens/studio_management_screen.h"
#include "features/workspace/presentation/widgets/studio_activity_tab.h"
#include "features/workspace/presentation/widgets/workspace_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace nv_test;

namespace {

// The same password is used for all three accounts that signUp creates.
const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");
// Upper bound in milliseconds for every qWaitFor and QTRY_* wait in this file.
constexpr int kWait = 15000;

// One person running the program with SMTP pointed at the mail catcher.
struct Person {
    // Declared first, so it is destroyed last; it holds this person's prefs.ini, so each Person
    // starts with empty preferences.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    StudioManagementScreen* screen = nullptr;
    QString email;

    // Each Person gets its own preferences file, an SMTP sender that trusts the catcher's CA, and
    // a backend client with its own in-memory session, so three people can be signed in at once in
    // one process.
    explicit Person(const char* who) : email(uniqueEmail(who)) {
        AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        o.workspace.smtp = std::make_shared<CurlSmtpSender>(env("SMTP_CA_FILE"));
        state = std::make_unique<AppState>(std::nullopt, o);
        // Points invitation mail at the catcher's TLS port; the CA file given to the sender above
        // is what lets that handshake pass.
        state->env.setForTesting({{"SMTP_USER", env("SMTP_USER")},
                                  {"SMTP_PASS", env("SMTP_PASS")},
                                  {"SMTP_HOST", env("SMTP_HOST")},
                                  {"SMTP_PORT", env("SMTP_TLS_PORT")},
                                  {"SMTP_SSL", "true"},
                                  {"SMTP_FROM_EMAIL", "studio@nortavale.test"}});
        state->session.setClient(newClient());
    }
    // host, with the screen inside it, is released before state, whose workspace objects the
    // screen was built from.
    ~Person() {
        host.reset();
        state.reset();
    }
    // The flag after the email is true exactly when no studio name is given, which is the case for
    // member and leaver.
    bool signUp(const QString& name, const QString& studio) {
        return wait(state->auth.controller().signUp("USD", name, email, studio.isEmpty(), kPassword, studio));
    }
    bool studiosLoaded() const {
        // Polls until the user's workspace list holds data, giving up after kWait.
        return QTest::qWaitFor([this] { return state->workspace.userWorkspaces.peek().hasData(); }, kWait);
    }
    void openScreen() {
        host = std::make_unique<QWidget>();
        host->resize(1280, 900);
        // The screen is a child of host, so host deletes it; `screen` is only an observer and is
        // valid until host is reset.
        screen = new StudioManagementScreen(
            {state->workspace, state->workspaceActions, state->dropdownOptions, {}}, {}, host.get());
        screen->resize(host->size());
        host->show();
    }
    WorkspaceDialogContext context() {
        return {state->workspace, state->workspaceActions, state->dropdownOptions, {}};
    }
    QString studioId() const {
        const auto c = state->workspace.currentWorkspace.peek();
        return c ? c->id : QString();
    }
    QStringList notices() const {
        QStringList out;
        // Only visible notices count, and each one is expected to hold a QLabel named noticeText.
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) out << w->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        return out;
    }
    // Returns the pending-invitation row whose label equals the address exactly, or nullptr; the
    // QTRY checks poll this to wait for a row to appear or disappear.
    QFrame* invitationRow(const QString& address) const {
        for (QFrame* r : screen->invitationRows())
            if (r->findChild<QLabel*>("invitationEmail")->text() == address) return r;
        return nullptr;
    }
    QFrame* memberRow(const QString& address) const {
        // Unlike invitationRow, this skips rows that have no memberEmail label.
        for (QFrame* r : screen->memberRows())
            if (auto* e = r->findChild<QLabel*>("memberEmail"); e && e->text() == address) return r;
        return nullptr;
    }
    std::optional<WorkspaceMemberModel> member(const QString& address) const {
        // Reads the cached member list without refreshing it; returns nullopt when the list has no
        // value or the address is absent.
        if (const auto* list = state->workspace.currentWorkspaceMembers.peek().value())
            for (const WorkspaceMemberModel& m : *list)
                if (m.email == address) return m;
        return std::nullopt;
    }
    // Drives the invite dialog as a user would. Success means the dialog closed or was deleted
    // (QPointer turns that into null) and a notice names the address.
    bool invite(const QString& address, const QString& preset) {
        auto* d = showInviteMemberDialog(context(), screen);
        QPointer<InviteMemberDialog> guard(d);
        QTest::qWait(200); // the re-read of the lists the dialog starts
        d->emailField()->lineEdit()->setText(address);
        d->choosePreset(preset);
        d->submit();
        return QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, kWait) &&
               notices().contains("Davet gönderildi: " + address);
    }
    // Refreshes this person's pending invitations, then accepts each one. Returns false when none
    // are pending, and stops at the first accept that fails.
    bool acceptAll() {
        wait(state->workspace.refreshMyPendingInvitations());
        const auto* mine = state->workspace.myPendingInvitations.peek().value();
        if (!mine || mine->isEmpty()) return false;
        for (const UserPendingInvitation& inv : *mine)
            if (!wait(state->workspaceActions.acceptInvitation(inv.invitationId, inv.workspaceId)))
                return false;
        return true;
    }
};

} // namespace

class TstStudioScreenBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<Person> owner;
    // Both accept invitations; member later gains revenue rights and is removed by the owner,
    // while leaver leaves on its own.
    std::unique_ptr<Person> member;
    std::unique_ptr<Person> leaver;

private slots:
    // The three accounts are created once. QtTest runs the slots below in declaration order, and
    // each one depends on the backend state left by the earlier ones.
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        AppTheme::apply(*qApp);
        owner = std::make_unique<Person>("studio-owner");
        member = std::make_unique<Person>("studio-member");
        leaver = std::make_unique<Person>("studio-leaver");
        QVERIFY(owner->signUp("Ayşe Örnek", "Screen Studio"));
        QVERIFY(owner->studiosLoaded());
        QVERIFY(member->signUp("Deniz Kaya", QString()));
        QVERIFY(leaver->signUp("Ece Demir", QString()));
        owner->openScreen();
        // The screen loads asynchronously; the studio name in its label marks that it is ready.
        QTRY_COMPARE_WITH_TIMEOUT(owner->screen->studioNameLabel()->text(), QString("Screen Studio"), kWait);
    }

    // The member is invited with the lead preset and the leaver with viewer; the tab title counts
    // pending invitations, so it reads (1) after the first invite.
    void inviteSendsMailAndListsIt() {
        QVERIFY(owner->invite(member->email, "lead"));
        const auto mails = waitForMails(member->email, 1);
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails[0].value("subject").toString().contains("Screen Studio"));
        QTRY_VERIFY_WITH_TIMEOUT(owner->invitationRow(member->email), kWait);
        QCOMPARE(
            owner->screen->tabBar()->tabText(owner->screen->tabIndex(StudioManagementScreen::Invitations)),
            QString("Bekleyen Davetler (1)"));
        QVERIFY(owner->invite(leaver->email, "viewer"));
        QTRY_VERIFY_WITH_TIMEOUT(owner->invitationRow(leaver->email), kWait);
    }

    // Resend sends a second mail to the catcher, so the address now holds two, the first from
    // inviteSendsMailAndListsIt.
    void resendSendsAgain() {
        owner->invitationRow(member->email)->findChild<QPushButton*>("resendInvitation")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            owner->notices().contains("Davet e-postası tekrar gönderildi: " + member->email), kWait);
        QCOMPARE(waitForMails(member->email, 2).size(), 2);
    }

    // Uses a fresh address, so the member's and leaver's invitations stay pending for the accept
    // step.
    void cancelRemovesTheInvitation() {
        const QString stray = uniqueEmail("studio-stray");
        QVERIFY(owner->invite(stray, "viewer"));
        QTRY_VERIFY_WITH_TIMEOUT(owner->invitationRow(stray), kWait);
        owner->invitationRow(stray)->findChild<QPushButton*>("cancelInvitation")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!owner->invitationRow(stray), kWait);
        QTRY_VERIFY(owner->notices().contains("Davet iptal edildi."));
    }

    // Each invitee accepts through its own client; the owner then re-reads members and invitations
    // before its rows are checked.
    void acceptFromAnotherClient() {
        QVERIFY(member->acceptAll());
        QVERIFY(leaver->acceptAll());
        QTRY_COMPARE_WITH_TIMEOUT(member->studioId(), owner->studioId(), kWait);
        wait(owner->state->workspace.refreshCurrentWorkspaceMembers());
        wait(owner->state->workspace.refreshCurrentWorkspaceInvitations());
        QTRY_VERIFY_WITH_TIMEOUT(owner->memberRow(member->email), kWait);
        // An accepted invitation leaves the pending list and becomes a member row with an edit
        // button.
        QVERIFY(!owner->invitationRow(member->email));
        QVERIFY(owner->memberRow(member->email)->findChild<QPushButton*>("editMember"));
        // The lead preset leaves revenue rights off; the next slot grants them.
        QVERIFY(!member->state->workspace.currentWorkspace.peek()->canAddRevenue());
    }

    // After the owner edits the rights and the member re-reads its workspaces, both the member's
    // cached model and the backend, through the member's own session, allow a revenue insert.
    void permissionChangeTakesEffectForTheMember() {
        const auto m = owner->member(member->email);
        QVERIFY(m);
        auto* d = showEditMemberRoleDialog(owner->context(), *m, owner->screen);
        QPointer<EditMemberRoleDialog> guard(d);
        d->tiles()->boxes()[7]->click(); // "Gelir Ekleme"
        d->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), kWait);
        QTRY_VERIFY(owner->notices().contains("Üye yetkileri güncellendi."));
        wait(member->state->workspace.refreshUserWorkspaces());
        QVERIFY(member->state->workspace.currentWorkspace.peek()->canAddRevenue());
        // ... and the database lets the member add a revenue now.
        const auto client = member->state->session.client.peek();
        // single() expects exactly one returned row; a non-empty id shows the backend accepted the
        // insert.
        const QJsonObject revenue =
            wait(client->from("revenues")
                     .insert(QJsonObject{
                         {"workspace_id", owner->studioId()}, {"amount", 250}, {"source", "steam"}})
                     .select()
                     .single());
        QVERIFY(!revenue.value("id").toString().isEmpty());
    }

    // The member inserts and then updates an expense, so the newest audit entry is that UPDATE,
    // attributed to the member by name.
    void activityListsAnotherMembersEdit() {
        const auto client = member->state->session.client.peek();
        const QJsonObject expense =
            wait(client->from("expenses")
                     .insert(QJsonObject{
                         {"workspace_id", owner->studioId()}, {"amount", 900}, {"description", "Ses kaydı"}})
                     .select()
                     .single());
        wait(client->from("expenses")
                 .update(QJsonObject{{"amount", 1150}})
                 .eq("id", expense.value("id").toString())
                 .execute());
        owner->screen->showTab(StudioManagementScreen::Activity);
        auto* tab = owner->screen->findChild<StudioActivityTab*>();
        QVERIFY(tab);
        // Awaiting reload makes the rows include the update just made before the checks read them.
        wait(tab->reload());
        const auto& rows = tab->model().rows();
        QVERIFY(!rows.isEmpty());
        const AuditEntry& newest = rows.first();
        QCOMPARE(newest.tableName, QString("expenses"));
        QCOMPARE(newest.action, QString("UPDATE"));
        QCOMPARE(tab->memberName(newest.changedBy), QString("Deniz Kaya"));
        QCOMPARE(tab->model().data(tab->model().index(0, 1), Qt::DisplayRole).toString(),
                 QString("Deniz Kaya"));
        // The secondary text of column 3 describes the changed fields, so it names the amount
        // field for this update.
        QVERIFY(tab->model()
                    .data(tab->model().index(0, 3), recordrole::Secondary)
                    .toString()
                    .contains("Tutar: "));

        // Filters: by kind and by member.
        tab->kindFilter()->setValue("revenues");
        // The signal is emitted by hand so the tab refilters; the newest row must then be the
        // revenue inserted in the permission slot.
        emit tab->kindFilter()->valueChanged("revenues");
        QTRY_VERIFY_WITH_TIMEOUT(
            !tab->model().rows().isEmpty() && tab->model().rows().first().tableName == u"revenues", kWait);
        // Filters combine: the kind stays revenues while the member filter narrows the list to the
        // owner.
        emit tab->memberFilter()->valueChanged(owner->state->workspace.currentUserId.peek().value());
        QTRY_VERIFY_WITH_TIMEOUT(tab->model().rows().isEmpty(), kWait); // the owner changed no revenue

        // A member without the right reads nothing of the trail.
        const QJsonArray seen =
            wait(client->from("audit_log").select("id").eq("workspace_id", owner->studioId()).execute());
        // The member holds revenue rights at this point and still sees no audit row, so the empty
        // result comes from the read being withheld, not from an empty trail.
        QVERIFY(seen.isEmpty());
    }

    // Confirming the removal drops the member row; after re-reading, the member's workspace list
    // is empty, since the owner's studio was its only one.
    void removeMember() {
        const auto m = owner->member(member->email);
        QVERIFY(m);
        ConfirmDialog* d = showRemoveMemberDialog(owner->context(), *m, owner->screen);
        d->primaryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(owner->notices().contains(member->email + " stüdyodan çıkarıldı."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!owner->memberRow(member->email), kWait);
        wait(member->state->workspace.refreshUserWorkspaces());
        QVERIFY(member->state->workspace.userWorkspaces.peek().value()->isEmpty());
    }

    // A non-owner sees a leave button and no delete button; leave opens a ConfirmDialog named
    // leaveStudioDialog under the screen.
    void leaveStudio() {
        leaver->openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(leaver->screen->leaveButton(), kWait);
        QVERIFY(!leaver->screen->deleteButton());
        leaver->screen->leaveButton()->click();
        auto* d = leaver->screen->findChild<ConfirmDialog*>("leaveStudioDialog");
        QVERIFY(d);
        d->primaryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(leaver->notices().contains("\"Screen Studio\" stüdyosundan ayrıldınız."),
                                 kWait);
        // The list must both have a value and be empty, so a list that is not loaded does not
        // count as having left.
        QTRY_VERIFY_WITH_TIMEOUT(leaver->state->workspace.userWorkspaces.peek().value() &&
                                     leaver->state->workspace.userWorkspaces.peek().value()->isEmpty(),
                                 kWait);
    }

    // The owner must type the studio name exactly: lower-case input is refused with a field error
    // and nothing is deleted, and only the exact name goes through.
    void deleteStudio() {
        QVERIFY(owner->screen->deleteButton());
        const QString doomed = owner->studioId();
        owner->screen->deleteButton()->click();
        auto* d = owner->screen->findChild<DeleteStudioDialog*>();
        QVERIFY(d);
        d->confirmField()->lineEdit()->setText("screen studio");
        d->submit();
        QCOMPARE(d->confirmField()->error(), QString("Lütfen stüdyo adını tam olarak girin"));
        d->confirmField()->lineEdit()->setText("Screen Studio");
        d->submit();
        QTRY_VERIFY_WITH_TIMEOUT(
            owner->notices().contains("\"Screen Studio\" stüdyosu kalıcı olarak silindi."), kWait);
        // After deletion the current workspace moves off the deleted id; studioId gives an empty
        // string if no workspace remains.
        QTRY_VERIFY_WITH_TIMEOUT(owner->studioId() != doomed, kWait);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and AppTheme::apply need.
QTEST_MAIN(TstStudioScreenBackend)
#include "tst_studio_screen_backend.moc"
