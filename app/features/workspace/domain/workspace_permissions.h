#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace nv {

// The fields of WorkspacePermissions to change in copyWith(); unnamed ones keep their values:
//   perms.copyWith({.addExpense = true, .manageTeam = false})
struct WorkspacePermissionChanges {
    std::optional<bool> createProject = std::nullopt;
    std::optional<bool> editProject = std::nullopt;
    std::optional<bool> deleteProject = std::nullopt;
    std::optional<bool> viewExpenses = std::nullopt;
    std::optional<bool> addExpense = std::nullopt;
    std::optional<bool> deleteExpense = std::nullopt;
    std::optional<bool> viewRevenues = std::nullopt;
    std::optional<bool> addRevenue = std::nullopt;
    std::optional<bool> manageTeam = std::nullopt;
};

// What a member may do in one studio. The database enforces the same map, read the
// same way (fromMap with the role as fallback), so the client's checks agree with it.
struct WorkspacePermissions {
    bool createProject = false;
    bool editProject = false;
    bool deleteProject = false;
    bool viewExpenses = false;
    bool addExpense = false;
    bool deleteExpense = false;
    bool viewRevenues = false;
    bool addRevenue = false;
    bool manageTeam = false;

    // The named sets.
    static WorkspacePermissions full();
    static WorkspacePermissions member();
    static WorkspacePermissions readOnly();
    static WorkspacePermissions accountant();
    static WorkspacePermissions basic();

    // "owner"/"partner": full; "member": member; anything else: read-only (any case).
    static WorkspacePermissions fromRole(const QString& role);
    // An empty map gives fromRole(fallbackRole). Otherwise a missing key is true for
    // "view_expenses" and false for the others; a present non-boolean throws
    // MalformedRowError.
    static WorkspacePermissions fromMap(const QJsonObject& map,
                                        const QString& fallbackRole = QStringLiteral("member"));
    // All nine keys with their booleans.
    QJsonObject toMap() const;
    WorkspacePermissions copyWith(const WorkspacePermissionChanges& changes) const;

    // The nine map keys in field order.
    static const QStringList& keys();

    bool operator==(const WorkspacePermissions&) const = default;
};

} // namespace nv
