/*
 * Defines the named permission sets and the conversions between roles, JSON maps and
 * WorkspacePermissions. Each set lists its nine booleans in field order: createProject,
 * editProject, deleteProject, viewExpenses, addExpense, deleteExpense, viewRevenues, addRevenue,
 * manageTeam. fromRole and fromMap turn a stored membership into rights, and toMap and keys use
 * the same snake_case names, so a map written by toMap reads back through fromMap to an equal
 * value.
 */
#include "workspace_permissions.h"

#include "core/records/row_reader.h"

namespace nv {

WorkspacePermissions WorkspacePermissions::full() {
    return {true, true, true, true, true, true, true, true, true};
}
WorkspacePermissions WorkspacePermissions::member() {
    // Member: create and edit projects, view and add expenses, view revenues; no deleting, no
    // adding revenue, no team management.
    return {true, true, false, true, true, false, true, false, false};
}
WorkspacePermissions WorkspacePermissions::readOnly() {
    // Read-only: viewing expenses and revenues, nothing else.
    return {false, false, false, true, false, false, true, false, false};
}
WorkspacePermissions WorkspacePermissions::accountant() {
    // Accountant: view, add and delete expenses, view and add revenues; no project rights and no
    // team management.
    return {false, false, false, true, true, true, true, true, false};
}
WorkspacePermissions WorkspacePermissions::basic() {
    // Basic: viewing and adding expenses only.
    return {false, false, false, true, true, false, false, false, false};
}

WorkspacePermissions WorkspacePermissions::fromRole(const QString& role) {
    // Lower-cased here, so "Partner" gets full rights although WorkspaceModel::isPartner compares
    // exactly; roles such as "lead" or "accountant" fall to readOnly, not to the accountant set.
    const QString r = role.toLower();
    if (r == u"owner" || r == u"partner") return full();
    if (r == u"member") return member();
    return readOnly();
}

WorkspacePermissions WorkspacePermissions::fromMap(const QJsonObject& map, const QString& fallbackRole) {
    // An empty object counts as no map and gives the role's defaults; a map with even one key
    // switches to per-key reading with no role involved.
    if (map.isEmpty()) return fromRole(fallbackRole);
    constexpr const char* rec = "permissions";
    // Keys are read one by one: {"add_expense": true} gives viewExpenses true from its missing-key
    // default, addExpense true, and the other seven false.
    auto read = [&](const char* key, bool missing) {
        return rows::optionalBool(map, QString::fromLatin1(key), rec).value_or(missing);
    };
    WorkspacePermissions p;
    p.createProject = read("create_project", false);
    p.editProject = read("edit_project", false);
    p.deleteProject = read("delete_project", false);
    p.viewExpenses = read("view_expenses", true);
    p.addExpense = read("add_expense", false);
    p.deleteExpense = read("delete_expense", false);
    p.viewRevenues = read("view_revenues", false);
    p.addRevenue = read("add_revenue", false);
    p.manageTeam = read("manage_team", false);
    return p;
}

QJsonObject WorkspacePermissions::toMap() const {
    return QJsonObject{
        {QStringLiteral("create_project"), createProject}, {QStringLiteral("edit_project"), editProject},
        {QStringLiteral("delete_project"), deleteProject}, {QStringLiteral("view_expenses"), viewExpenses},
        {QStringLiteral("add_expense"), addExpense},       {QStringLiteral("delete_expense"), deleteExpense},
        {QStringLiteral("view_revenues"), viewRevenues},   {QStringLiteral("add_revenue"), addRevenue},
        {QStringLiteral("manage_team"), manageTeam},
    };
}

WorkspacePermissions WorkspacePermissions::copyWith(const WorkspacePermissionChanges& c) const {
    WorkspacePermissions p = *this;
    p.createProject = c.createProject.value_or(createProject);
    p.editProject = c.editProject.value_or(editProject);
    p.deleteProject = c.deleteProject.value_or(deleteProject);
    p.viewExpenses = c.viewExpenses.value_or(viewExpenses);
    p.addExpense = c.addExpense.value_or(addExpense);
    p.deleteExpense = c.deleteExpense.value_or(deleteExpense);
    p.viewRevenues = c.viewRevenues.value_or(viewRevenues);
    p.addRevenue = c.addRevenue.value_or(addRevenue);
    p.manageTeam = c.manageTeam.value_or(manageTeam);
    return p;
}

const QStringList& WorkspacePermissions::keys() {
    // Built once on first call and returned by reference; the order is the field order and the
    // order of toMap's pairs, so a position maps to one key.
    static const QStringList k{
        QStringLiteral("create_project"), QStringLiteral("edit_project"), QStringLiteral("delete_project"),
        QStringLiteral("view_expenses"),  QStringLiteral("add_expense"),  QStringLiteral("delete_expense"),
        QStringLiteral("view_revenues"),  QStringLiteral("add_revenue"),  QStringLiteral("manage_team"),
    };
    return k;
}

} // namespace nv
