#pragma once

#include "features/workspace/domain/workspace_invitation_model.h"
#include "features/workspace/domain/workspace_member_model.h"
#include "features/workspace/domain/workspace_model.h"
#include "features/workspace/domain/workspace_permissions.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// The only reader and writer of studios, memberships and invitations. Backend errors
// pass through unchanged except where a step says a failure is ignored; writes that
// the backend refuses or that change no row fail (BackendError, NoRowsAffected).
class WorkspaceRepository {
public:
    explicit WorkspaceRepository(std::shared_ptr<backend::SupabaseClient> client);

    QCoro::Task<QList<WorkspaceModel>> getUserWorkspaces(QString userId);
    // The same lists as the rows they are read from (what the local store keeps), and
    // the records made of such rows (throwing MalformedRowError).
    QCoro::Task<QList<QJsonObject>> userWorkspaceRows(QString userId);
    QCoro::Task<QList<QJsonObject>> workspaceMemberRows(QString workspaceId);
    QCoro::Task<QList<QJsonObject>> pendingInvitationRows(QString workspaceId);
    QCoro::Task<QList<QJsonObject>> myPendingInvitationRows();
    static QList<WorkspaceModel> parseUserWorkspaces(const QList<QJsonObject>& rows);
    static QList<WorkspaceMemberModel> parseMembers(const QList<QJsonObject>& rows);
    static QList<WorkspaceInvitationModel> parseInvitations(const QList<QJsonObject>& rows);
    static QList<UserPendingInvitation> parseMyPendingInvitations(const QList<QJsonObject>& rows);
    // The user's role in a studio (its membership row); none without membership.
    QCoro::Task<std::optional<QString>> getMembershipRole(QString workspaceId, QString userId);
    QCoro::Task<WorkspaceModel> createWorkspace(QString currencyCode, QString studioName, QString userId);
    QCoro::Task<> updateWorkspace(QString currencyCode, std::optional<double> startingBalance,
                                  QString studioName, QString workspaceId);
    QCoro::Task<> deleteWorkspace(QString workspaceId);
    QCoro::Task<> leaveWorkspace(QString userId, QString workspaceId);

    // Rows of the studio's members with missing names and e-mails filled in from the
    // signed-in account, linked employees and the studio's invitations.
    QCoro::Task<QList<WorkspaceMemberModel>> getWorkspaceMembers(QString workspaceId);

    QCoro::Task<bool> checkUserExists(QString email);
    // {"eligible": bool, "reason": text, "message": text}; never fails.
    QCoro::Task<QJsonObject> checkInvitationEligibility(QString email, QString workspaceId);
    // Fails with the eligibility message when the address may not be invited.
    QCoro::Task<> inviteMember(QString email, QString invitedBy, WorkspacePermissions permissions,
                               QString role, QString workspaceId);
    QCoro::Task<QList<WorkspaceInvitationModel>> getPendingInvitations(QString workspaceId);
    QCoro::Task<> cancelInvitation(QString invitationId);

    QCoro::Task<QList<UserPendingInvitation>> getMyPendingInvitations();
    QCoro::Task<> acceptInvitation(QString invitationId);
    QCoro::Task<> declineInvitation(QString invitationId);

    QCoro::Task<> removeMember(QString memberId);
    QCoro::Task<> updateMemberRole(QString memberId, QString role, WorkspacePermissions permissions);

    // The eligibility answers the client builds itself.
    static QJsonObject eligibility(const QString& reason);

    backend::SupabaseClient* client() const { return client_.get(); }

private:
    QCoro::Task<> completeMembers(QList<QJsonObject>& rows, QString workspaceId);

    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
