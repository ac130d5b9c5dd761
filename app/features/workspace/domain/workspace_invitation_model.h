#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace nv {

// A pending invitation of the current studio.
struct WorkspaceInvitationModel {
    QString id;
    QString email;
    QString role = QStringLiteral("member");
    QDateTime createdAt;

    // Requires a text "workspace_id"; "status", when present, must be text.
    // Throws MalformedRowError.
    static WorkspaceInvitationModel fromMap(const QJsonObject& map);
    bool operator==(const WorkspaceInvitationModel&) const = default;
};

// An invitation addressed to the signed-in user.
struct UserPendingInvitation {
    QString invitationId;
    QString workspaceId;
    QString studioName = QStringLiteral("Studio");
    QString invitedByEmail = QStringLiteral("Teammate");
    QString role = QStringLiteral("member");

    static UserPendingInvitation fromMap(const QJsonObject& map);
    bool operator==(const UserPendingInvitation&) const = default;
};

} // namespace nv
