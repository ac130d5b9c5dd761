#pragma once

#include "workspace_permissions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace nv {

// One studio as the signed-in user sees it, with the user's role and effective rights in it.
struct WorkspaceModel {
    QString id;
    QString studioName = QStringLiteral("Untitled Studio");
    QString currencyCode = QStringLiteral("USD");
    QString role = QStringLiteral("member");
    WorkspacePermissions permissions = WorkspacePermissions::member();
    double startingBalance = 0;
    QDateTime createdAt;

    // `role` overrides the map's "role". "permissions", when present, is the membership's
    // stored map read with the role as fallback; absent, the role's defaults.
    // Throws MalformedRowError.
    static WorkspaceModel fromMap(const QJsonObject& map, const std::optional<QString>& role = std::nullopt);

    // The role is compared exactly (no lower-casing), unlike labels and role defaults.
    bool isOwner() const { return role == u"owner"; }
    bool isPartner() const { return role == u"partner"; }
    bool canManage() const { return isOwner() || permissions.manageTeam; }
    bool canAddExpense() const { return isOwner() || permissions.addExpense; }
    bool canDeleteExpense() const { return isOwner() || permissions.deleteExpense; }
    bool canAddRevenue() const { return isOwner() || permissions.addRevenue; }

    bool operator==(const WorkspaceModel&) const = default;
};

} // namespace nv
