/*
 * Runs the studio operations (create, update, delete, leave, invite, resend, cancel, remove,
 * change role, accept, decline) on a shared WorkspaceState. Each public method hands a coroutine
 * body to run(), which yields the Task<bool>; the per-item operations also pass the invitation or
 * member id as a key. Every body reads the repository, and where needed the signed-in user and
 * studio, from the state when it starts, throws AppError with one of the messages below when a
 * check fails, calls the repository, and then refreshes the state lists the change affects.
 */
#include "workspace_action_controller.h"

#include "workspace_state.h"

#include "core/errors.h"

namespace nv {

// kResendNotSent is thrown both when there is no e-mail service and when sending reports false.
const QString WorkspaceActionController::kNotLoggedIn = QStringLiteral("User not logged in");
const QString WorkspaceActionController::kNoActiveWorkspace = QStringLiteral("No active workspace");
const QString WorkspaceActionController::kCannotManageTeam =
    QStringLiteral("You do not have permission to manage the team.");
const QString WorkspaceActionController::kOnlyOwnerDeletes =
    QStringLiteral("Only the studio owner can delete the studio.");
const QString WorkspaceActionController::kResendNotSent =
    QStringLiteral("Davet e-postası gönderilemedi. Lütfen e-posta ayarlarını kontrol edip tekrar deneyin.");

namespace {

// The pieces every operation needs, read when it starts.
std::shared_ptr<WorkspaceRepository> repositoryOf(WorkspaceState& s) {
    // Throws before any backend call, so no operation can partly run without a repository.
    auto repo = s.repository.peek();
    if (!repo) throw AppError(QStringLiteral("The backend is not available."));
    return repo;
}

std::optional<backend::User> userOf(WorkspaceState& s) {
    // A user value that carries an error counts as no user.
    return s.currentUser.hasError() ? std::nullopt : s.currentUser.peek();
}

// The signed-in user and the current studio, where the user may manage the team.
std::pair<backend::User, WorkspaceModel> managerContext(WorkspaceState& s) {
    const auto user = userOf(s);
    const auto studio = s.currentWorkspace.peek();
    // A missing user and a missing studio both give kNoActiveWorkspace, not kNotLoggedIn.
    if (!user || !studio) throw AppError(WorkspaceActionController::kNoActiveWorkspace);
    if (!studio->canManage()) throw AppError(WorkspaceActionController::kCannotManageTeam);
    return {*user, *studio};
}

} // namespace

WorkspaceActionController::WorkspaceActionController(WorkspaceState& state, ProfileName profileName,
                                                     QObject* parent)
    : ActionController(parent), state_(state), profileName_(std::move(profileName)) {}

QString WorkspaceActionController::inviterName(const QString& userEmail) const {
    std::optional<QString> profile;
    try {
        if (profileName_) profile = profileName_();
    } catch (const std::exception&) {
        // A profile that cannot be read is the same as none.
    }
    if (profile && !profile->trimmed().isEmpty()) return *profile;
    if (!userEmail.isEmpty()) return userEmail;
    return QStringLiteral("A studio teammate");
}

// The new studio's id is selected before the list refresh, so the refreshed list already has it as
// the current selection.
QCoro::Task<bool> WorkspaceActionController::createWorkspace(QString currencyCode, QString studioName) {
    return run([this, currencyCode, studioName]() -> QCoro::Task<> {
        const auto user = userOf(state_);
        if (!user) throw AppError(kNotLoggedIn);
        const auto repo = repositoryOf(state_);
        const WorkspaceModel created = co_await repo->createWorkspace(currencyCode, studioName, user->id);
        state_.selectedWorkspaceId.set(created.id);
        co_await state_.refreshUserWorkspaces();
    });
}

QCoro::Task<bool> WorkspaceActionController::updateWorkspace(QString currencyCode, QString studioName,
                                                             QString workspaceId,
                                                             std::optional<double> startingBalance) {
    return run([this, currencyCode, studioName, workspaceId, startingBalance]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        // The repository takes the balance second and the id last, unlike this method's parameter
        // order; an empty balance is passed on as it is.
        co_await repo->updateWorkspace(currencyCode, startingBalance, studioName, workspaceId);
        co_await state_.refreshUserWorkspaces();
    });
}

QCoro::Task<bool> WorkspaceActionController::deleteWorkspace(QString workspaceId) {
    return run([this, workspaceId]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        std::optional<QString> role;
        // If several loaded entries share the id, the role of the last one is kept.
        const auto& list = state_.userWorkspaces.peek();
        if (const auto* studios = list.value(); studios && !list.hasError())
            for (const WorkspaceModel& w : *studios)
                if (w.id == workspaceId) role = w.role;
        // A list that failed to load (or does not hold the studio) proves nothing: the
        // membership row decides.
        if (!role) {
            const auto user = userOf(state_);
            if (!user) throw AppError(kNotLoggedIn);
            role = co_await repo->getMembershipRole(workspaceId, user->id);
        }
        // A missing role and any role other than "owner" both end in kOnlyOwnerDeletes. The
        // selection is cleared only after the delete succeeds.
        if (!role || *role != QLatin1String("owner")) throw AppError(kOnlyOwnerDeletes);
        co_await repo->deleteWorkspace(workspaceId);
        state_.selectedWorkspaceId.set(std::nullopt);
        co_await state_.refreshUserWorkspaces();
    });
}

QCoro::Task<bool> WorkspaceActionController::leaveWorkspace(QString userId, QString workspaceId) {
    return run([this, userId, workspaceId]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        // Leaving needs no manage right. The user id comes from the caller, not from the state.
        co_await repo->leaveWorkspace(userId, workspaceId);
        state_.selectedWorkspaceId.set(std::nullopt);
        co_await state_.refreshUserWorkspaces();
    });
}

QCoro::Task<bool> WorkspaceActionController::inviteMember(QString email, WorkspacePermissions permissions,
                                                          QString role) {
    return run([this, email, permissions, role]() -> QCoro::Task<> {
        const auto [user, studio] = managerContext(state_);
        const auto repo = repositoryOf(state_);
        // The existence flag is read before the invite is written and is passed to the e-mail.
        const bool exists = co_await repo->checkUserExists(email);
        co_await repo->inviteMember(email, user.id, permissions, role, studio.id);
        // The invitation stands whatever happens to its e-mail.
        try {
            // With no e-mail on the account, the generic phrase stands in as the inviter address,
            // and inviterName then falls back to the profile name or the same phrase.
            const QString inviterEmail =
                user.email.isEmpty() ? QStringLiteral("A studio teammate") : user.email;
            if (const auto mail = state_.emailService.peek())
                co_await mail->sendInvitationEmail(inviterEmail, inviterName(user.email), email, role,
                                                   studio.studioName, exists);
        } catch (const std::exception&) {}
        // Runs even when the e-mail failed. If inviteMember throws, neither the e-mail nor this
        // refresh runs.
        co_await state_.refreshCurrentWorkspaceInvitations();
    });
}

QCoro::Task<bool> WorkspaceActionController::resendInvitation(WorkspaceInvitationModel invitation) {
    // Unlike inviteMember, a missing mail service or a false send result fails the operation.
    // Nothing is refreshed, because no invitation row changes.
    return run(invitation.id, [this, invitation]() -> QCoro::Task<> {
        const auto [user, studio] = managerContext(state_);
        const auto repo = repositoryOf(state_);
        const bool exists = co_await repo->checkUserExists(invitation.email);
        const auto mail = state_.emailService.peek();
        if (!mail) throw AppError(kResendNotSent);
        const QString inviterEmail = user.email.isEmpty() ? QStringLiteral("A studio teammate") : user.email;
        const bool sent =
            co_await mail->sendInvitationEmail(inviterEmail, inviterName(user.email), invitation.email,
                                               invitation.role, studio.studioName, exists);
        if (!sent) throw AppError(kResendNotSent);
    });
}

QCoro::Task<bool> WorkspaceActionController::cancelInvitation(QString invitationId) {
    return run(invitationId, [this, invitationId]() -> QCoro::Task<> {
        // Called only for its checks; the returned pair is discarded.
        managerContext(state_);
        const auto repo = repositoryOf(state_);
        co_await repo->cancelInvitation(invitationId);
        co_await state_.refreshCurrentWorkspaceInvitations();
    });
}

QCoro::Task<bool> WorkspaceActionController::removeMember(QString memberId) {
    return run(memberId, [this, memberId]() -> QCoro::Task<> {
        managerContext(state_);
        const auto repo = repositoryOf(state_);
        // Only the member list is refreshed; the studio list is left as it is.
        co_await repo->removeMember(memberId);
        co_await state_.refreshCurrentWorkspaceMembers();
    });
}

QCoro::Task<bool> WorkspaceActionController::updateMemberRole(QString memberId, QString role,
                                                              WorkspacePermissions permissions) {
    return run(memberId, [this, memberId, role, permissions]() -> QCoro::Task<> {
        managerContext(state_);
        const auto repo = repositoryOf(state_);
        co_await repo->updateMemberRole(memberId, role, permissions);
        co_await state_.refreshCurrentWorkspaceMembers();
    });
}

QCoro::Task<bool> WorkspaceActionController::acceptInvitation(QString invitationId, QString workspaceId) {
    // Accepting needs no manage right. The studio is selected first, so the member refresh at the
    // end loads the members of the studio just joined.
    return run(invitationId, [this, invitationId, workspaceId]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        co_await repo->acceptInvitation(invitationId);
        state_.selectedWorkspaceId.set(workspaceId);
        co_await state_.refreshMyPendingInvitations();
        co_await state_.refreshUserWorkspaces();
        co_await state_.refreshCurrentWorkspaceMembers();
    });
}

QCoro::Task<bool> WorkspaceActionController::declineInvitation(QString invitationId) {
    return run(invitationId, [this, invitationId]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        // Only the user's pending list changes, so it is the only one refreshed.
        co_await repo->declineInvitation(invitationId);
        co_await state_.refreshMyPendingInvitations();
    });
}

} // namespace nv
