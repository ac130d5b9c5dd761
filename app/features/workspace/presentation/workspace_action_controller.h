#pragma once

#include "core/state/action_controller.h"
#include "features/workspace/domain/workspace_invitation_model.h"
#include "features/workspace/domain/workspace_permissions.h"

#include <functional>
#include <optional>

namespace nv {

class WorkspaceState;

// Every change to studios, memberships and invitations. Each operation answers true
// when it stored no error; the stored error's text is what screens show. Rights are
// checked before anything is sent (the database enforces the same rules).
class WorkspaceActionController : public state::ActionController {
    Q_OBJECT
public:
    // The display name of the signed-in user's profile (none without one).
    using ProfileName = std::function<std::optional<QString>()>;

    explicit WorkspaceActionController(WorkspaceState& state, ProfileName profileName = {},
                                       QObject* parent = nullptr);

    void setProfileName(ProfileName fn) { profileName_ = std::move(fn); }

    QCoro::Task<bool> createWorkspace(QString currencyCode, QString studioName);
    QCoro::Task<bool> updateWorkspace(QString currencyCode, QString studioName, QString workspaceId,
                                      std::optional<double> startingBalance = std::nullopt);
    QCoro::Task<bool> deleteWorkspace(QString workspaceId);
    QCoro::Task<bool> leaveWorkspace(QString userId, QString workspaceId);
    // `email` arrives trimmed and lower-cased from the invite dialog.
    QCoro::Task<bool> inviteMember(QString email, WorkspacePermissions permissions, QString role);
    QCoro::Task<bool> resendInvitation(WorkspaceInvitationModel invitation);
    QCoro::Task<bool> cancelInvitation(QString invitationId);
    QCoro::Task<bool> removeMember(QString memberId);
    QCoro::Task<bool> updateMemberRole(QString memberId, QString role, WorkspacePermissions permissions);
    QCoro::Task<bool> acceptInvitation(QString invitationId, QString workspaceId);
    QCoro::Task<bool> declineInvitation(QString invitationId);

    // Refusal texts.
    static const QString kNotLoggedIn;       // "User not logged in"
    static const QString kNoActiveWorkspace; // "No active workspace"
    static const QString kCannotManageTeam;  // "You do not have permission to manage the team."
    static const QString kOnlyOwnerDeletes;  // "Only the studio owner can delete the studio."
    static const QString kResendNotSent;     // the e-mail of a resend did not leave

private:
    QString inviterName(const QString& userEmail) const;

    WorkspaceState& state_;
    ProfileName profileName_;
};

} // namespace nv
