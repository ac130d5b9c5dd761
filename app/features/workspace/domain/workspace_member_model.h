#pragma once

#include "workspace_permissions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace nv {

// One membership row of the current studio.
struct WorkspaceMemberModel {
    QString id; // the membership row id: used to update or remove the member
    QString userId;
    QString email; // empty when unknown (the placeholder "user" is dropped)
    QString displayName;
    QString role = QStringLiteral("member");
    WorkspacePermissions permissions = WorkspacePermissions::member();
    QDateTime createdAt;

    // Throws MalformedRowError (also when "workspace_id" is not text).
    static WorkspaceMemberModel fromMap(const QJsonObject& map);

    // The name to show: the display name, else the e-mail, else "Stüdyo Üyesi".
    QString effectiveName() const;
    QString initials() const;

    bool operator==(const WorkspaceMemberModel&) const = default;
};

// Initials of a name: the first letters of the first two words, or the first letter.
QString nameInitials(const QString& name);

// The readable name derived from an e-mail's local part: "jane.doe-smith@x" -> "Jane Doe Smith".
QString nameFromEmail(const QString& email);

} // namespace nv
