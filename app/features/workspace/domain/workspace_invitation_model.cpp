/*
 * Builds the two invitation records from database rows through the shared row readers, which throw
 * MalformedRowError on a wrongly typed field. Ids come through requiredText; optional texts fall
 * back to the defaults the structs declare, and a missing creation time becomes the moment the row
 * is read.
 */
#include "workspace_invitation_model.h"

#include "core/records/row_reader.h"

namespace nv {

WorkspaceInvitationModel WorkspaceInvitationModel::fromMap(const QJsonObject& map) {
    constexpr const char* rec = "WorkspaceInvitationModel";
    WorkspaceInvitationModel i;
    i.id = rows::requiredText(map, QStringLiteral("id"), rec);
    // workspace_id here and status on the next line are read only for their type checks: a missing
    // or non-text workspace_id, or a non-text status, throws, but neither value is stored.
    rows::requiredText(map, QStringLiteral("workspace_id"), rec);
    rows::optionalText(map, QStringLiteral("status"), rec);
    // Unlike the other optional texts, a missing email has no named default and becomes an empty
    // string.
    i.email = rows::optionalText(map, QStringLiteral("email"), rec).value_or(QString());
    i.role = rows::optionalText(map, QStringLiteral("role"), rec).value_or(i.role);
    i.createdAt = rows::dateTimeOr(map, QStringLiteral("created_at"), QDateTime::currentDateTime(), rec);
    return i;
}

UserPendingInvitation UserPendingInvitation::fromMap(const QJsonObject& map) {
    constexpr const char* rec = "UserPendingInvitation";
    UserPendingInvitation p;
    p.invitationId = rows::requiredText(map, QStringLiteral("invitation_id"), rec);
    p.workspaceId = rows::requiredText(map, QStringLiteral("workspace_id"), rec);
    p.studioName = rows::optionalText(map, QStringLiteral("studio_name"), rec).value_or(p.studioName);
    p.invitedByEmail =
        rows::optionalText(map, QStringLiteral("invited_by_email"), rec).value_or(p.invitedByEmail);
    p.role = rows::optionalText(map, QStringLiteral("role"), rec).value_or(p.role);
    return p;
}

} // namespace nv
