#pragma once

#include "features/employees/domain/employee_model.h"
#include "features/expenses/data/expense_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Reads and writes the tables "employees" and "employee_bank_details" (IBAN and notes,
// for those who manage the team) and runs the monthly payroll through the expense
// repository. Backend errors pass through; an update or delete that the backend refuses
// or that changes no row fails (NoRowsAffected).
class EmployeeRepository {
public:
    EmployeeRepository(std::shared_ptr<backend::SupabaseClient> client,
                       std::shared_ptr<ExpenseRepository> expenses);

    // The employee's row, then its bank details when it has any. A new employee gets its
    // id here so both rows name it; when the details are refused the new row is removed
    // again (best effort), so that saving once more does not store the employee twice.
    QCoro::Task<> createEmployee(EmployeeModel employee);
    // The employee's row, then its bank details (written as they are, nulls included).
    QCoro::Task<> updateEmployee(EmployeeModel employee);
    QCoro::Task<> deleteEmployee(QString id);

    // One check query for the employees already paid for the period, then one batch
    // insert of a salary expense for each of the others; answers how many were written
    // (0 without a call when there is nobody to pay). The database's unique key on
    // (studio, employee, period) makes a batch that loses a race fail as a whole.
    QCoro::Task<int> runMonthlyPayroll(QList<EmployeeModel> employees, QDateTime expenseDate,
                                       QString periodKey, QString workspaceId);

    static const QString kTable;     // "employees"
    static const QString kBankTable; // "employee_bank_details"

private:
    std::shared_ptr<backend::SupabaseClient> client_;
    std::shared_ptr<ExpenseRepository> expenses_;
};

} // namespace nv
