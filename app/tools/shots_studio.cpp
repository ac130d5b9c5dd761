// The "Stüdyo" destination with the demo studio: every tab as owner, as a manager and as
// a viewer (1280 and 700 px), the studio dialogs, and the activity tab with a demo trail.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/shell/main_shell.h"
#include "features/workspace/presentation/screens/studio_management_screen.h"
#include "features/workspace/presentation/widgets/studio_activity_tab.h"
#include "features/workspace/presentation/widgets/workspace_dialogs.h"

#include <nv/backend/supabase_client.h>

#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>

namespace {

using nv::state::AsyncValue;
using Tab = nv::StudioManagementScreen::Tab;

// Builds demo screenshots of the studio management destination without a backend. StudioShot signs
// in as the owner or as a second user, who still has the id kSelf. It sets three studios, a member
// list and two pending invitations directly on AppState, selects navigation index 6 and opens the
// requested tab. Tab shots are registered through NV_STUDIO_TAB for each role and width. Dialog
// shots build a dialog over a StudioShot, often fill or submit it, and withDialog() paints it
// dimmed over a grab of the window. The activity shots feed a fixed audit trail to the activity
// tab.
const QString kSelf = QStringLiteral("00000000-0000-4000-8000-0000000000a1");

// A time at minute 24 of `hour`, `days` before today; daysAgo(40) is 10:24 forty days ago.
QDateTime daysAgo(int days, int hour = 10) {
    return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 24));
}

nv::WorkspaceModel studio(const QString& id, const QString& name, const QString& role,
                          const QJsonObject& permissions = {}) {
    // A fixed creation time, unlike the member and invitation times, which move with today's date.
    QJsonObject row{{"id", id},
                    {"studio_name", name},
                    {"currency_code", "USD"},
                    {"created_at", QDateTime(QDate(2024, 3, 12), QTime(9, 0)).toString(Qt::ISODate)}};
    // Without permissions the row has no "permissions" key, and fromMap gets only the role.
    if (!permissions.isEmpty()) row.insert("permissions", permissions);
    return nv::WorkspaceModel::fromMap(row, role);
}

// Every member belongs to studio "w1"; joinedDaysAgo becomes created_at through daysAgo().
nv::WorkspaceMemberModel member(const char* id, const QString& userId, const QString& name,
                                const QString& email, const QString& role, const nv::WorkspacePermissions& p,
                                int joinedDaysAgo) {
    return nv::WorkspaceMemberModel::fromMap(
        QJsonObject{{"id", QString::fromLatin1(id)},
                    {"workspace_id", "w1"},
                    {"user_id", userId},
                    {"display_name", name},
                    {"user_email", email},
                    {"role", role},
                    {"permissions", p.toMap()},
                    {"created_at", daysAgo(joinedDaysAgo).toString(Qt::ISODate)}});
}

// Returns four members when selfRole is "owner" and five otherwise. For example,
// demoMembers("member") ends with m5, the signed-in user, holding member permissions plus
// manageTeam.
QList<nv::WorkspaceMemberModel> demoMembers(const QString& selfRole) {
    nv::WorkspacePermissions manager = nv::WorkspacePermissions::member();
    manager.manageTeam = true;
    // The owner row is the signed-in user only when the shot is taken as owner.
    const QString owner = selfRole == u"owner" ? kSelf : QStringLiteral("u-owner");
    // m4 has an empty display name, so the list holds one member known only by email.
    QList<nv::WorkspaceMemberModel> out{
        member("m1", owner, "Ayşe Örnek", "ayse@quietpine.games", "owner", nv::WorkspacePermissions::full(),
               420),
        member("m2", "u-can", "Can Yılmaz", "can@quietpine.games", "Partner",
               nv::WorkspacePermissions::full(), 300),
        member("m3", "u-deniz", "Deniz Kaya", "deniz.kaya@quietpine.games", "lead",
               nv::WorkspacePermissions::member(), 120),
        member("m4", "u-ece", "", "ece.demir@quietpine.games", "viewer", nv::WorkspacePermissions::readOnly(),
               40),
    };
    // m5 gets read-only permissions as "viewer" and the manager set for any other non-owner role.
    if (selfRole != u"owner")
        out << member("m5", kSelf, "Mert Aksoy", "mert@quietpine.games", selfRole,
                      selfRole == u"viewer" ? nv::WorkspacePermissions::readOnly() : manager, 12);
    return out;
}

// Pending invitations to "w1"; `days` sets created_at to 14:24 that many days ago.
nv::WorkspaceInvitationModel invitation(const char* id, const char* email, const char* role, int days) {
    return nv::WorkspaceInvitationModel::fromMap(
        QJsonObject{{"id", QString::fromLatin1(id)},
                    {"workspace_id", "w1"},
                    {"email", QString::fromLatin1(email)},
                    {"role", QString::fromLatin1(role)},
                    {"status", "pending"},
                    {"created_at", daysAgo(days, 14).toString(Qt::ISODate)}});
}

// The demo studio as the given role sees it; the lists are set directly.
struct StudioShot : QWidget {
    std::unique_ptr<nv::AppState> state;
    nv::MainShell* shell = nullptr;

    StudioShot(int width, int height, const QString& role, Tab tab) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-studio.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        nv::backend::Session s;
        s.accessToken = QStringLiteral("demo");
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        // Only "owner" signs in as the owner; every other role signs in as the second user, whose
        // id is still kSelf.
        const bool owner = role == u"owner";
        s.user = nv::backend::User::fromJson(QJsonObject{
            {"id", kSelf},
            {"email", owner ? "ayse@quietpine.games" : "mert@quietpine.games"},
            {"user_metadata", QJsonObject{{"display_name", owner ? "Ayşe Örnek" : "Mert Aksoy"}}}});
        state->session.authEvents.set(nv::AuthEvent{nv::backend::AuthChangeEvent::SignedIn, s});
        QJsonObject permissions;
        // Only "member" gets an explicit permission set on w1, member permissions plus manageTeam;
        // the shot names call this role manager.
        if (role == u"member") {
            nv::WorkspacePermissions p = nv::WorkspacePermissions::member();
            p.manageTeam = true;
            permissions = p.toMap();
        }
        state->workspace.userWorkspaces.set(AsyncValue<QList<nv::WorkspaceModel>>::data({
            studio("w1", "Quiet Pine Games", role, permissions),
            studio("w2", "Brightmoss Interactive", "partner"),
            studio("w3", "Lumen Forge Collective Entertainment", "viewer"),
        }));
        // The user has no pending invitations, given as an empty loaded list.
        state->workspace.myPendingInvitations.set(AsyncValue<QList<nv::UserPendingInvitation>>::data({}));
        // role_ must be set before restoreLists(), which builds the member list from it.
        role_ = role;
        restoreLists();
        // Navigation index 6 is set before makeMainShell(), so the shell is created with it.
        state->navigationIndex.set(6);
        shell = nv::makeMainShell(*state, this);
        resize(width, height);
        shell->resize(size());
        // The tab is opened only after the shell exists, because screen() searches the shell's
        // children. If no management screen is found, the tab is left as it is.
        if (auto* screen = this->screen()) screen->showTab(tab);
    }
    // As with the shell shots, deleting the shell here ensures it goes before `state` is
    // destroyed.
    ~StudioShot() override { delete shell; }
    // The demo lists (opening the invite dialog re-reads them, which empties them without a backend).
    void restoreLists() {
        // Can be called again at any time; each call replaces both lists with fresh copies built
        // from role_.
        state->workspace.currentWorkspaceMembers.set(
            AsyncValue<QList<nv::WorkspaceMemberModel>>::data(demoMembers(role_)));
        state->workspace.currentWorkspaceInvitations.set(
            AsyncValue<QList<nv::WorkspaceInvitationModel>>::data({
                invitation("i1", "selin@pixelharbor.io", "member", 2),
                invitation("i2", "okan.tas@quietpine.games", "viewer", 6),
            }));
    }
    QString role_;
    // This hides QWidget::screen(), so inside StudioShot `screen()` means the management screen
    // under the shell, or nullptr.
    nv::StudioManagementScreen* screen() const { return shell->findChild<nv::StudioManagementScreen*>(); }
    // Dialogs get the workspace state, its actions and the dropdown options; the fourth value is
    // left default-constructed.
    nv::WorkspaceDialogContext context() const {
        return {state->workspace, state->workspaceActions, state->dropdownOptions, {}};
    }
    void resizeEvent(QResizeEvent*) override {
        if (shell) shell->resize(size());
    }
};

// Draws a dialog into the shot of the window behind it.
QWidget* withDialog(StudioShot* base, QDialog* dialog) {
    // Unlike composite() in the shell shots, this always dims and centres the dialog, and it
    // closes the dialog itself.
    base->setAttribute(Qt::WA_DontShowOnScreen);
    base->show();
    nv::shots::settle(150);
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->adjustSize();
    nv::shots::settle(150);
    auto* out = new QWidget;
    out->resize(base->size());
    QPixmap picture = base->grab();
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    const QPixmap top = dialog->grab();
    // Centred, but never closer than 16 px to the top. A 1000 px tall dialog in the 980 px shot
    // gives (980 − 1000) / 2 = −10, which is raised to 16.
    p.drawPixmap(QPoint((base->width() - top.width()) / 2, qMax(16, (base->height() - top.height()) / 2)),
                 top);
    p.end();
    out->setProperty("nvShot", picture);
    // The dialog is closed only after the grab; base is deleted together with the returned widget.
    dialog->close();
    QObject::connect(out, &QObject::destroyed, [base] { delete base; });
    return out;
}

// recordId is derived from id, e.g. "r-9"; changedAt is minutesAgo before now, so 95 gives 5700
// seconds earlier.
nv::AuditEntry entry(const char* id, const char* table, const char* action, const QString& by, int minutesAgo,
                     QJsonObject before, QJsonObject after) {
    nv::AuditEntry e;
    e.id = QString::fromLatin1(id);
    e.tableName = QString::fromLatin1(table);
    e.recordId = QStringLiteral("r-") + e.id;
    e.action = QString::fromLatin1(action);
    e.changedBy = by;
    e.changedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    e.oldData = before;
    e.newData = after;
    return e;
}

// Seven entries, newest first, with hasMore set. INSERT entries have an empty before and DELETE
// entries an empty after. The last entry is by "u-gone", an id not in demoMembers().
nv::AuditPage demoTrail() {
    nv::AuditPage page;
    page.hasMore = true;
    page.entries = {
        entry("9", "employees", "UPDATE", "u-can", 12, {{"full_name", "Deniz Kaya"}, {"base_salary", 4200}},
              {{"full_name", "Deniz Kaya"}, {"base_salary", 4800}}),
        entry("8", "expenses", "INSERT", "u-deniz", 95, {},
              {{"description", "Unity Pro lisansı"}, {"amount", 2040}, {"category", "software"}}),
        entry("7", "expenses", "UPDATE", "u-deniz", 180,
              {{"description", "Ses kayıt stüdyosu"}, {"amount", 900}, {"category", "audio_music"}},
              {{"description", "Ses kayıt stüdyosu"}, {"amount", 1150}, {"category", "audio_music"}}),
        entry("6", "revenues", "INSERT", kSelf, 60 * 26, {}, {{"source", "steam"}, {"amount", 9412.5}}),
        entry("5", "subscriptions", "DELETE", "u-can", 60 * 50,
              {{"name", "Figma Professional"}, {"amount", 45}}, {}),
        entry("4", "workspaces", "UPDATE", kSelf, 60 * 75, {{"starting_balance", 100000}},
              {{"starting_balance", 125000}}),
        entry("3", "expenses", "DELETE", "u-gone", 60 * 100,
              {{"description", "Fuar standı"}, {"amount", 3200}}, {}),
    };
    return page;
}

QWidget* tabShot(int width, int height, const char* role, Tab tab) {
    return new StudioShot(width, height, QString::fromLatin1(role), tab);
}

// #name stringizes the variable, so each shot is registered under its variable's name, e.g.
// "studio_members_owner_1280".
#define NV_STUDIO_TAB(name, w, h, role, tab)                                                                 \
    nv::shots::Registrar name(#name, [] { return tabShot(w, h, role, tab); })

// Every tab for the owner, then for "member" (named manager) and for "viewer", all at 1280 × 980.
NV_STUDIO_TAB(studio_general_owner_1280, 1280, 980, "owner", Tab::General);
NV_STUDIO_TAB(studio_members_owner_1280, 1280, 980, "owner", Tab::Members);
NV_STUDIO_TAB(studio_options_owner_1280, 1280, 980, "owner", Tab::Options);
NV_STUDIO_TAB(studio_invitations_owner_1280, 1280, 980, "owner", Tab::Invitations);
NV_STUDIO_TAB(studio_studios_owner_1280, 1280, 980, "owner", Tab::Studios);
NV_STUDIO_TAB(studio_danger_owner_1280, 1280, 980, "owner", Tab::Danger);
NV_STUDIO_TAB(studio_general_manager_1280, 1280, 980, "member", Tab::General);
NV_STUDIO_TAB(studio_members_manager_1280, 1280, 980, "member", Tab::Members);
NV_STUDIO_TAB(studio_invitations_manager_1280, 1280, 980, "member", Tab::Invitations);
NV_STUDIO_TAB(studio_danger_manager_1280, 1280, 980, "member", Tab::Danger);
NV_STUDIO_TAB(studio_options_manager_1280, 1280, 980, "member", Tab::Options);
NV_STUDIO_TAB(studio_studios_manager_1280, 1280, 980, "member", Tab::Studios);
NV_STUDIO_TAB(studio_general_viewer_1280, 1280, 980, "viewer", Tab::General);
NV_STUDIO_TAB(studio_members_viewer_1280, 1280, 980, "viewer", Tab::Members);
NV_STUDIO_TAB(studio_invitations_viewer_1280, 1280, 980, "viewer", Tab::Invitations);
NV_STUDIO_TAB(studio_danger_viewer_1280, 1280, 980, "viewer", Tab::Danger);
NV_STUDIO_TAB(studio_options_viewer_1280, 1280, 980, "viewer", Tab::Options);
NV_STUDIO_TAB(studio_studios_viewer_1280, 1280, 980, "viewer", Tab::Studios);
// Narrow shots are 700 × 1100, taller than the wide shots' 980.
NV_STUDIO_TAB(studio_general_owner_700, 700, 1100, "owner", Tab::General);
NV_STUDIO_TAB(studio_members_owner_700, 700, 1100, "owner", Tab::Members);
NV_STUDIO_TAB(studio_invitations_manager_700, 700, 1100, "member", Tab::Invitations);
NV_STUDIO_TAB(studio_studios_viewer_700, 700, 1100, "viewer", Tab::Studios);
NV_STUDIO_TAB(studio_danger_viewer_700, 700, 1100, "viewer", Tab::Danger);

QWidget* activityShot(int width, int height, const char* role = "owner") {
    auto* w = new StudioShot(width, height, QString::fromLatin1(role), Tab::Activity);
    // The trail is handed to the tab directly; if no activity tab is found, the tab is left as it
    // is.
    if (auto* tab = w->screen()->findChild<nv::StudioActivityTab*>()) tab->showPage(demoTrail());
    return w;
}
nv::shots::Registrar activityWide("studio_activity_owner_1280", [] { return activityShot(1280, 980); });
nv::shots::Registrar activityNarrow("studio_activity_owner_700", [] { return activityShot(700, 1100); });
// The same trail, seen as "member".
nv::shots::Registrar activityManager("studio_activity_manager_1280",
                                     [] { return activityShot(1280, 980, "member"); });

nv::shots::Registrar inviteDialog("studio_invite_dialog_preset", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("owner"), Tab::Members);
    auto* d = new nv::InviteMemberDialog(w->context(), w->screen());
    // Called after the dialog is built, because building it re-reads and empties the lists; this
    // puts the demo lists back.
    w->restoreLists();
    d->emailField()->lineEdit()->setText(QStringLiteral("mina@pixelharbor.io"));
    // Chooses the "accountant" preset, then clicks the panel toggle before the grab.
    d->choosePreset(QStringLiteral("accountant"));
    d->panelToggle()->click();
    return withDialog(w, d);
});

nv::shots::Registrar inviteDialogManager("studio_invite_dialog_manager", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("member"), Tab::Members);
    auto* d = new nv::InviteMemberDialog(w->context(), w->screen());
    w->restoreLists();
    // The address is m4's, a member already in the list, and submit() runs with it, so the shot
    // captures the dialog's response.
    d->emailField()->lineEdit()->setText(QStringLiteral("ece.demir@quietpine.games"));
    d->panelToggle()->click();
    d->submit();
    return withDialog(w, d);
});

nv::shots::Registrar editRole("studio_edit_role_partner", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("owner"), Tab::Members);
    // A fresh list equal to the one restoreLists() sets; index 1 is m2, with the role "Partner".
    const auto members = demoMembers(QStringLiteral("owner"));
    return withDialog(w, new nv::EditMemberRoleDialog(w->context(), members.at(1), w->screen()));
});

nv::shots::Registrar editRoleLead("studio_edit_role_lead", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("owner"), Tab::Members);
    const auto members = demoMembers(QStringLiteral("owner"));
    // Index 2 of the fresh owner list is m3, with the role "lead".
    return withDialog(w, new nv::EditMemberRoleDialog(w->context(), members.at(2), w->screen()));
});

nv::shots::Registrar deleteWrong("studio_delete_wrong_name", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("owner"), Tab::Danger);
    auto* d = new nv::DeleteStudioDialog(w->context(), w->state->workspace.currentWorkspace.peek().value(),
                                         w->screen());
    // The confirmation is the first studio's name in lower case, and submit() runs with it, so the
    // dialog's response is captured.
    d->confirmField()->lineEdit()->setText(QStringLiteral("quiet pine games"));
    d->submit();
    return withDialog(w, d);
});

nv::shots::Registrar createStudio("studio_create_dialog", [] {
    // Taken as a viewer on the Studios tab.
    auto* w = new StudioShot(1280, 980, QStringLiteral("viewer"), Tab::Studios);
    auto* d = new nv::CreateStudioDialog(w->context(), w->screen());
    d->submit(); // empty name: the field's message
    return withDialog(w, d);
});

nv::shots::Registrar removeMember("studio_remove_member", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("owner"), Tab::Members);
    nv::ConfirmDialog* d =
        nv::showRemoveMemberDialog(w->context(), demoMembers(QStringLiteral("owner")).at(2), w->screen());
    return withDialog(w, d);
});

nv::shots::Registrar leaveStudio("studio_leave_dialog", [] {
    auto* w = new StudioShot(1280, 980, QStringLiteral("viewer"), Tab::Danger);
    // A viewer leaves the current studio, with kSelf as the leaving user.
    nv::ConfirmDialog* d = nv::showLeaveStudioConfirmationDialog(
        w->context(), w->state->workspace.currentWorkspace.peek().value(), kSelf, w->screen());
    return withDialog(w, d);
});

} // namespace
