/*
 * Implements the access rules of the team screens. These cover how a role preset fills an invite
 * or edit draft, which preset the selector shows and what a granting member may hand out. They
 * also cover the checks on invite e-mails, the delete confirmation and member actions. Permissions
 * are addressed by index through a table of member pointers, so the same loop over the flags
 * serves union, clamp and checks. Each draft function takes an AccessDraft by value and returns
 * the updated copy instead of changing shared state.
 */
#include "team_access.h"

namespace nv::team {

namespace {

// Sets the index order of the flags for permissionAt and withPermission; a member's position here
// is the index that callers such as toggleTile pass.
bool WorkspacePermissions::*const kFields[kPermissionCount] = {
    &WorkspacePermissions::createProject, &WorkspacePermissions::editProject,
    &WorkspacePermissions::deleteProject, &WorkspacePermissions::viewExpenses,
    &WorkspacePermissions::addExpense,    &WorkspacePermissions::deleteExpense,
    &WorkspacePermissions::viewRevenues,  &WorkspacePermissions::addRevenue,
    &WorkspacePermissions::manageTeam,
};

bool isPresetId(const QString& id, const OptionList& presets) {
    for (const CustomDropdownOption& o : presets)
        if (o.id == id) return true;
    return false;
}

// A flag-by-flag OR: a permission is set in the result when either side has it.
WorkspacePermissions unite(const WorkspacePermissions& a, const WorkspacePermissions& b) {
    WorkspacePermissions out;
    for (int i = 0; i < kPermissionCount; ++i)
        out = withPermission(out, i, permissionAt(a, i) || permissionAt(b, i));
    return out;
}

} // namespace

bool permissionAt(const WorkspacePermissions& p, int index) {
    // An out-of-range index reads as false instead of reaching into the table.
    return index >= 0 && index < kPermissionCount && p.*kFields[index];
}

WorkspacePermissions withPermission(WorkspacePermissions p, int index, bool on) {
    // An out-of-range index returns p unchanged.
    if (index >= 0 && index < kPermissionCount) p.*kFields[index] = on;
    return p;
}

QString inviteRoleOf(const CustomDropdownOption& preset) {
    // A preset without a stored role invites as "member"; likewise, invitePermissionsOf falls back
    // to WorkspacePermissions::basic() when no permissions are stored.
    return preset.defaultRole.value_or(QStringLiteral("member"));
}

WorkspacePermissions invitePermissionsOf(const CustomDropdownOption& preset) {
    return preset.permissions.value_or(WorkspacePermissions::basic());
}

// A null preset means the user chose custom, so only the preset marker changes and the role and
// permissions stay as drafted.
AccessDraft applyPresetOnInvite(AccessDraft draft, const CustomDropdownOption* preset) {
    if (!preset) {
        draft.preset = kCustomPreset;
        return draft;
    }
    draft.preset = preset->id;
    draft.role = inviteRoleOf(*preset);
    draft.permissions = invitePermissionsOf(*preset);
    return draft;
}

// Unlike the invite path, an edit keeps the member's current role or permissions when the preset
// leaves them unset, instead of falling back to "member" and basic().
AccessDraft applyPresetOnEdit(AccessDraft draft, const CustomDropdownOption* preset) {
    if (!preset) {
        draft.preset = kCustomPreset;
        return draft;
    }
    draft.preset = preset->id;
    if (preset->defaultRole) draft.role = *preset->defaultRole;
    if (preset->permissions) draft.permissions = *preset->permissions;
    return draft;
}

// Any manual change to a flag detaches the draft from its preset, even when the resulting flags
// equal the preset's.
AccessDraft toggleTile(AccessDraft draft, int index, bool on) {
    draft.permissions = withPermission(draft.permissions, index, on);
    draft.preset = kCustomPreset;
    return draft;
}

// Choosing a role on edit replaces every flag with that role's defaults and leaves the preset
// field as it was.
AccessDraft chooseRoleOnEdit(AccessDraft draft, const QString& role) {
    draft.role = role;
    draft.permissions = WorkspacePermissions::fromRole(role);
    return draft;
}

// On invite, a selection that matches no preset falls back to the first preset, or to custom when
// there are none. shownEditPreset below falls back straight to custom instead.
QString shownInvitePreset(const QString& selected, const OptionList& presets) {
    if (selected == kCustomPreset || isPresetId(selected, presets)) return selected;
    return presets.isEmpty() ? kCustomPreset : presets.first().id;
}

QString shownEditPreset(const QString& selected, const OptionList& presets) {
    return isPresetId(selected, presets) ? selected : kCustomPreset;
}

GrantLimit GrantLimit::of(const WorkspaceModel& granter) {
    GrantLimit l;
    // These are exact string comparisons: only "owner" is unlimited, and "owner" or "partner" may
    // make partners. Everyone else may grant only the flags they hold themselves.
    l.unlimited = granter.role == u"owner";
    l.mayMakePartner = l.unlimited || granter.role == u"partner";
    l.grantable = granter.permissions;
    return l;
}

// When editing an existing member, what that member already had stays grantable. A former partner
// may remain partner, and their current flags are added to the granter's, so saving without
// changes does not strip them.
GrantLimit GrantLimit::of(const WorkspaceModel& granter, const QString& hadRole,
                          const WorkspacePermissions& had) {
    GrantLimit l = of(granter);
    if (hadRole.toLower() == u"partner") l.mayMakePartner = true;
    l.grantable = unite(l.grantable, had);
    return l;
}

bool GrantLimit::allowsRole(const QString& role) const {
    const QString r = role.toLower();
    // No one may grant owner, not even an owner. Partner needs mayMakePartner, and any other role
    // passes.
    if (r == u"owner") return false;
    if (r == u"partner") return mayMakePartner;
    return true;
}

// An unlimited granter skips the flag check entirely.
bool GrantLimit::allowsPermission(int index) const { return unlimited || permissionAt(grantable, index); }

// Fails on the first flag that is set in p but not grantable; flags that are off can never cause a
// failure.
bool GrantLimit::allows(const QString& role, const WorkspacePermissions& p) const {
    if (!allowsRole(role)) return false;
    for (int i = 0; i < kPermissionCount; ++i)
        if (permissionAt(p, i) && !allowsPermission(i)) return false;
    return true;
}

// Only turns flags off and never turns any on.
WorkspacePermissions GrantLimit::clamp(const WorkspacePermissions& p) const {
    WorkspacePermissions out = p;
    for (int i = 0; i < kPermissionCount; ++i)
        if (!allowsPermission(i)) out = withPermission(out, i, false);
    return out;
}

// First looks for the preset with id "partner" that the granter may apply. Failing that, it takes
// the first allowed preset in list order. Otherwise it returns a custom "member" draft whose basic
// flags are cut down to what the granter may give. For example, a partner granter with presets
// [member, partner] gets partner, not the first entry.
AccessDraft initialInviteDraft(const OptionList& presets, const GrantLimit& limit) {
    const auto allowed = [&](const CustomDropdownOption& o) {
        return limit.allows(inviteRoleOf(o), invitePermissionsOf(o));
    };
    for (const CustomDropdownOption& o : presets)
        if (o.id == u"partner" && allowed(o)) return applyPresetOnInvite({}, &o);
    for (const CustomDropdownOption& o : presets)
        if (allowed(o)) return applyPresetOnInvite({}, &o);
    return {QStringLiteral("member"), limit.clamp(WorkspacePermissions::basic()), kCustomPreset};
}

QString inviteEmailError(const QString& typed, const QString& ownEmail,
                         const QList<WorkspaceInvitationModel>& invitations,
                         const QList<WorkspaceMemberModel>& members) {
    // The checks run in order, and the first failure is returned; an empty result means the
    // address is valid. Comparisons ignore case and surrounding spaces, so an address that differs
    // only in these still counts as a duplicate.
    const QString email = typed.trimmed().toLower();
    if (email.isEmpty()) return QStringLiteral("Lütfen bir e-posta adresi girin");
    // Only requires an "@" and a "." somewhere in the address, in any order.
    if (!email.contains(u'@') || !email.contains(u'.')) return QStringLiteral("Geçersiz e-posta formatı");
    if (email == ownEmail.toLower()) return QStringLiteral("Kendinizi stüdyoya davet edemezsiniz");
    for (const WorkspaceInvitationModel& i : invitations)
        if (i.email.toLower() == email)
            return QStringLiteral("Bu kullanıcıya zaten bekleyen bir davet gönderilmiş");
    for (const WorkspaceMemberModel& m : members)
        if (m.email.toLower() == email) return QStringLiteral("Bu kullanıcı zaten bu stüdyonun bir üyesidir");
    return {};
}

// Both sides are trimmed, and the comparison is case-sensitive.
bool deleteConfirmationMatches(const QString& typed, const QString& studioName) {
    return typed.trimmed() == studioName.trimmed();
}

bool memberMatches(const WorkspaceMemberModel& member, const QString& query) {
    // A blank query matches every member. Otherwise it must be a case-insensitive substring of the
    // member's name, e-mail or role.
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || member.displayName.toLower().contains(q) || member.email.toLower().contains(q) ||
           member.role.toLower().contains(q);
}

bool mayEditMember(const WorkspaceModel& studio, const WorkspaceMemberModel& member,
                   const QString& selfUserId) {
    // A manager may edit any member except an owner and themselves.
    return studio.canManage() && member.role.toLower() != u"owner" && member.userId != selfUserId;
}

bool mayDeleteStudio(const WorkspaceModel& studio) { return studio.role == u"owner"; }

bool mayLeaveStudio(const WorkspaceModel& studio, bool signedIn) {
    // An owner cannot leave (mayDeleteStudio lets them delete instead), and neither can a session
    // that is not signed in.
    return studio.role != u"owner" && signedIn;
}

} // namespace nv::team
