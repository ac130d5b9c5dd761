#pragma once

#include "features/employees/data/employee_repository.h"
#include "features/projects/presentation/projects_state.h"

namespace nv {

// The employees of the current studio: the live list (by name; loading without a
// studio), with project names, the list filters (kept across studios), the filtered list
// and the figures over all employees.
class EmployeesState : public QObject {
    Q_OBJECT
public:
    // `expenseRepository` is the expense feature's repository (the payroll writes through it).
    EmployeesState(ClientValue& client, state::Readable<QString>& workspaceId, ProjectsState& projects,
                   state::Readable<std::shared_ptr<ExpenseRepository>>& expenseRepository,
                   QObject* parent = nullptr);

    state::Derived<std::shared_ptr<EmployeeRepository>> repository;
    StudioRecordList<EmployeeModel> rawEmployees; // rawEmployeesStreamProvider
    // IBANs and notes: rows only for those who manage the team, none for other members.
    StudioRecordList<EmployeeBankDetails> bankDetails;
    state::Derived<state::AsyncValue<QList<EmployeeModel>>> employees; // with project names and bank details
    state::Value<QString> searchQuery;
    state::Value<std::optional<QString>> departmentFilter;
    state::Value<std::optional<QString>> typeFilter;
    state::Value<std::optional<QString>> statusFilter;
    state::Derived<QList<EmployeeModel>> filteredEmployees;
    // Over the raw list; zeros while it loads or failed.
    state::Derived<EmployeeSummaryStats> summary;

    static const StudioRowStream::Shape kStreamShape;
    static const StudioRowStream::Shape kBankStreamShape;
};

} // namespace nv
