#include "employees_state.h"

namespace nv {

const StudioRowStream::Shape EmployeesState::kStreamShape{QStringLiteral("employees"),
                                                          QStringLiteral("full_name"), true};

EmployeesState::EmployeesState(ClientValue& client, state::Readable<QString>& workspaceId,
                               ProjectsState& projects,
                               state::Readable<std::shared_ptr<ExpenseRepository>>& expenseRepository,
                               QObject* parent)
    : QObject(parent),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c, const std::shared_ptr<ExpenseRepository>& x) {
              return c && x ? std::make_shared<EmployeeRepository>(c, x)
                            : std::shared_ptr<EmployeeRepository>();
          },
          &client, &expenseRepository),
      rawEmployees(kStreamShape, client, workspaceId, &EmployeeModel::fromMap, {}),
      employees(
          [](const state::AsyncValue<QList<EmployeeModel>>& raw, const ProjectNames& names) {
              return withProjectNames(
                  raw, names, [](const EmployeeModel& e) { return e.primaryProjectId; },
                  [](const EmployeeModel& e, const QString& name) { return e.withProjectName(name); });
          },
          &rawEmployees.list, &projects.projectNames),
      filteredEmployees(
          [](const state::AsyncValue<QList<EmployeeModel>>& list, const QString& query,
             const std::optional<QString>& department, const std::optional<QString>& type,
             const std::optional<QString>& status) {
              const auto* rows = list.value();
              if (!rows) return QList<EmployeeModel>();
              return filterEmployees(*rows, EmployeeFilter{query, department, type, status});
          },
          &employees, &searchQuery, &departmentFilter, &typeFilter, &statusFilter),
      summary(
          [](const state::AsyncValue<QList<EmployeeModel>>& raw) {
              const auto* rows = raw.value();
              return rows ? EmployeeSummaryStats::of(*rows) : EmployeeSummaryStats{};
          },
          &rawEmployees.list) {}

} // namespace nv
