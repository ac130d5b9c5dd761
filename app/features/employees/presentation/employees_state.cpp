/*
 * Wires the employee feature's reactive state. Two studio-scoped row streams, employees ordered by
 * full_name and bank details by id, feed a derived list enriched with project names and bank
 * details. That list and the four filter values feed the filtered list. The repository exists only
 * once both the client and the expense repository do. The summary is computed from the raw stream
 * rather than the enriched list, so the figures do not wait for project names or bank details.
 */
#include "employees_state.h"

namespace nv {

const StudioRowStream::Shape EmployeesState::kStreamShape{QStringLiteral("employees"),
                                                          QStringLiteral("full_name"), true};
const StudioRowStream::Shape EmployeesState::kBankStreamShape{QStringLiteral("employee_bank_details"),
                                                              QStringLiteral("id"), true};

EmployeesState::EmployeesState(ClientValue& client, state::Readable<QString>& workspaceId,
                               ProjectsState& projects,
                               state::Readable<std::shared_ptr<ExpenseRepository>>& expenseRepository,
                               QObject* parent)
    : QObject(parent),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c, const std::shared_ptr<ExpenseRepository>& x) {
              // Gives a null pointer while either dependency is missing, so users of repository
              // have to check it before calling.
              return c && x ? std::make_shared<EmployeeRepository>(c, x)
                            : std::shared_ptr<EmployeeRepository>();
          },
          &client, &expenseRepository),
      rawEmployees(kStreamShape, client, workspaceId, &EmployeeModel::fromMap, {}),
      bankDetails(kBankStreamShape, client, workspaceId, &EmployeeBankDetails::fromMap,
                  {.emptyWithoutStudio = true}),
      employees(
          [](const state::AsyncValue<QList<EmployeeModel>>& raw, const ProjectNames& names,
             const state::AsyncValue<QList<EmployeeBankDetails>>& bank) {
              // The list waits for the bank details too: a form opened without them would
              // save a manager's IBAN away.
              return state::combine(
                  withProjectNames(
                      raw, names, [](const EmployeeModel& e) { return e.primaryProjectId; },
                      [](const EmployeeModel& e, const QString& name) { return e.withProjectName(name); }),
                  bank, &withBankDetails);
          },
          &rawEmployees.list, &projects.projectNames, &bankDetails.list),
      filteredEmployees(
          [](const state::AsyncValue<QList<EmployeeModel>>& list, const QString& query,
             const std::optional<QString>& department, const std::optional<QString>& type,
             const std::optional<QString>& status) {
              // An empty list while loading or on error. The screen tells those states apart by
              // reading employees, not this list.
              const auto* rows = list.value();
              if (!rows) return QList<EmployeeModel>();
              return filterEmployees(*rows, EmployeeFilter{query, department, type, status});
          },
          &employees, &searchQuery, &departmentFilter, &typeFilter, &statusFilter),
      summary(
          [](const state::AsyncValue<QList<EmployeeModel>>& raw) {
              // A default-constructed EmployeeSummaryStats while the raw list has no value, which
              // the header describes as zeros.
              const auto* rows = raw.value();
              return rows ? EmployeeSummaryStats::of(*rows) : EmployeeSummaryStats{};
          },
          &rawEmployees.list) {}

} // namespace nv
