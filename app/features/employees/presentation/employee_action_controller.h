#pragma once

#include "features/employees/presentation/employees_state.h"
#include "features/workspace/presentation/current_workspace.h"

#include "core/state/action_controller.h"

namespace nv {

// Creates, changes and deletes the current studio's employees and runs the monthly
// payroll; every operation needs canManage on the current studio.
class EmployeeActionController : public state::ActionController {
    Q_OBJECT
public:
    EmployeeActionController(const CurrentWorkspaceValue& currentWorkspace, EmployeesState& employees,
                             QObject* parent = nullptr);

    QCoro::Task<bool> createEmployee(EmployeeModel employee);
    QCoro::Task<bool> updateEmployee(EmployeeModel employee);
    QCoro::Task<bool> deleteEmployee(QString id);
    // The number of salary expenses written (0: everybody was already paid for the
    // period), or -1 when the run failed (the status holds the error).
    QCoro::Task<int> runMonthlyPayroll(QList<EmployeeModel> employees, QDateTime expenseDate,
                                       QString periodKey, QString workspaceId);

    static const QString kCannotManageEmployees; // "You do not have permission to manage employees."
    static const QString kCannotRunPayroll;      // "You do not have permission to run the payroll."

private:
    const CurrentWorkspaceValue& current_;
    EmployeesState& employees_;
};

} // namespace nv
