/*
 * Builds a WorkspaceModel from a studio row, optionally forcing the caller's role, and gives it
 * permissions. The role is settled first because both the stored-map fallback and the role
 * defaults depend on it.
 */
#include "workspace_model.h"

#include "core/records/row_reader.h"

namespace nv {

WorkspaceModel WorkspaceModel::fromMap(const QJsonObject& map, const std::optional<QString>& role) {
    constexpr const char* rec = "WorkspaceModel";
    WorkspaceModel w;
    w.id = rows::requiredText(map, QStringLiteral("id"), rec);
    w.studioName = rows::optionalText(map, QStringLiteral("studio_name"), rec).value_or(w.studioName);
    w.currencyCode = rows::optionalText(map, QStringLiteral("currency_code"), rec).value_or(w.currencyCode);
    // A role passed in wins over any role in the row; with neither, the default "member" stays.
    w.role = role ? *role : rows::optionalText(map, QStringLiteral("role"), rec).value_or(w.role);
    const auto stored = rows::optionalObject(map, QStringLiteral("permissions"), rec);
    w.permissions =
        stored ? WorkspacePermissions::fromMap(*stored, w.role) : WorkspacePermissions::fromRole(w.role);
    w.startingBalance = rows::optionalNumber(map, QStringLiteral("starting_balance"), rec).value_or(0);
    w.createdAt = rows::dateTimeOr(map, QStringLiteral("created_at"), QDateTime::currentDateTime(), rec);
    return w;
}

} // namespace nv
