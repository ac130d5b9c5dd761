#pragma once

#include "custom_dropdown_option.h"
#include "workspace_invitation_model.h"
#include "workspace_member_model.h"
#include "workspace_model.h"
#include "workspace_permissions.h"

#include <QList>
#include <QString>

#include <optional>

// The rules behind the studio's member dialogs and management screen, kept apart from
// the widgets so they are tested without a window.
namespace nv::team {

// The nine permissions by position (the order of WorkspacePermissions' fields).
inline constexpr int kPermissionCount = 9;
bool permissionAt(const WorkspacePermissions& p, int index);
WorkspacePermissions withPermission(WorkspacePermissions p, int index, bool on);

// The value of the preset drop-down that stands for hand-picked permissions.
inline const QString kCustomPreset = QStringLiteral("custom");

// What a member dialog is about to grant: the role, the nine permissions and the preset
// the drop-down shows.
struct AccessDraft {
    QString role;
    WorkspacePermissions permissions;
    QString preset;
    bool operator==(const AccessDraft&) const = default;
};

// The invite dialog: a preset sets the role (its defaultRole, else "member") and the
// permissions (its permissions, else the basic set). Null is "custom": only the preset
// changes.
AccessDraft applyPresetOnInvite(AccessDraft draft, const CustomDropdownOption* preset);
// The edit dialog: a preset sets only what it carries; the rest stays.
AccessDraft applyPresetOnEdit(AccessDraft draft, const CustomDropdownOption* preset);
// A tile changes one permission and makes the preset "custom"; the role stays.
AccessDraft toggleTile(AccessDraft draft, int index, bool on);
// The edit dialog's role drop-down: the role's default permissions; the preset stays.
AccessDraft chooseRoleOnEdit(AccessDraft draft, const QString& role);

// The preset the invite dialog shows: the selection when it is "custom" or one of the
// options, else the first option, else "custom".
QString shownInvitePreset(const QString& selected, const OptionList& presets);
// The edit dialog's: the selection when it is "custom" or one of the options, else "custom".
QString shownEditPreset(const QString& selected, const OptionList& presets);

// What someone may grant in a studio, as the database decides it: the owner anything
// but the role "owner"; anyone else only rights they hold (or the member already had),
// and "partner" only as a partner (or to someone who already is one).
struct GrantLimit {
    bool unlimited = false;
    bool mayMakePartner = false;
    WorkspacePermissions grantable; // unused when unlimited

    static GrantLimit of(const WorkspaceModel& granter);
    // Editing an existing member: rights and a partner role the member already holds may stay.
    static GrantLimit of(const WorkspaceModel& granter, const QString& hadRole,
                         const WorkspacePermissions& had);

    bool allowsRole(const QString& role) const;
    bool allowsPermission(int index) const;
    bool allows(const QString& role, const WorkspacePermissions& p) const;
    // The permissions without those that may not be granted.
    WorkspacePermissions clamp(const WorkspacePermissions& p) const;
};

// The role a preset gives in the invite dialog ("member" without one).
QString inviteRoleOf(const CustomDropdownOption& preset);
WorkspacePermissions invitePermissionsOf(const CustomDropdownOption& preset);

// The invite dialog's starting draft: the "partner" preset when it may be granted,
// else the first preset that may, else "custom" with the role "member" and the basic
// permissions the granter holds.
AccessDraft initialInviteDraft(const OptionList& presets, const GrantLimit& limit);

// The e-mail check of the invite dialog, in order; empty when the address may be invited.
QString inviteEmailError(const QString& typed, const QString& ownEmail,
                         const QList<WorkspaceInvitationModel>& invitations,
                         const QList<WorkspaceMemberModel>& members);

// The delete confirmation: the trimmed input equals the trimmed name, letter case included.
bool deleteConfirmationMatches(const QString& typed, const QString& studioName);

// The member search: empty query, or contained in the lower-case name, e-mail or role code.
bool memberMatches(const WorkspaceMemberModel& member, const QString& query);

// The member list's row actions: only for managers, never on an owner's row, and not on
// the signed-in user's own row (the database refuses changes to one's own membership;
// leaving is in the danger zone).
bool mayEditMember(const WorkspaceModel& studio, const WorkspaceMemberModel& member,
                   const QString& selfUserId);

// The danger zone: the owner (role exactly "owner") deletes, anyone else who is signed in leaves.
bool mayDeleteStudio(const WorkspaceModel& studio);
bool mayLeaveStudio(const WorkspaceModel& studio, bool signedIn);

} // namespace nv::team
