/*
 * Writes employees and their bank details to the backend tables and runs the monthly payroll
 * through ExpenseRepository. Each method awaits its requests one after another, and backend errors
 * leave the coroutine as exceptions, except in createEmployee, which catches a bank-details
 * failure only to undo the new row before rethrowing.
 */
#include "employee_repository.h"

#include "features/employees/domain/payroll.h"

#include <nv/backend/supabase_client.h>

#include <QUuid>

#include <exception>

namespace nv {

const QString EmployeeRepository::kTable = QStringLiteral("employees");
const QString EmployeeRepository::kBankTable = QStringLiteral("employee_bank_details");

EmployeeRepository::EmployeeRepository(std::shared_ptr<backend::SupabaseClient> client,
                                       std::shared_ptr<ExpenseRepository> expenses)
    : client_(std::move(client)), expenses_(std::move(expenses)) {}

QCoro::Task<> EmployeeRepository::createEmployee(EmployeeModel employee) {
    const bool withDetails = employee.hasBankDetails();
    // An id is made locally only when bank details will follow, so both rows carry it. Otherwise
    // an employee without an id is inserted without one.
    if (withDetails && employee.id.isEmpty())
        employee.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject row = employee.toMap();
    if (!employee.id.isEmpty()) row.insert(QStringLiteral("id"), employee.id);
    co_await client_->from(kTable).insert(row).execute();
    if (!withDetails) co_return;
    // The error is kept in a variable because co_await may not appear inside a catch handler, and
    // the cleanup below has to await.
    std::exception_ptr refused;
    try {
        co_await client_->from(kBankTable).insert(employee.bankDetailsMap()).execute();
    } catch (...) {
        refused = std::current_exception();
    }
    if (!refused) co_return;
    try {
        co_await client_->from(kTable).remove().eq(QStringLiteral("id"), employee.id).execute();
    } catch (...) {
        // The save still fails with the first error; the row stays for the list to show.
    }
    // The bank-details error is rethrown whether or not the removal succeeded.
    std::rethrow_exception(refused);
}

QCoro::Task<> EmployeeRepository::updateEmployee(EmployeeModel employee) {
    const QJsonObject values = employee.toMap();
    const auto query = client_->from(kTable).update(values).eq(QStringLiteral("id"), employee.id);
    co_await query.execute();
    // The upsert on id writes a bank row even for an employee with no IBAN or notes, storing
    // nulls.
    co_await client_->from(kBankTable).upsert(employee.bankDetailsMap(), QStringLiteral("id")).execute();
}

QCoro::Task<> EmployeeRepository::deleteEmployee(QString id) {
    const auto query = client_->from(kTable).remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}

QCoro::Task<int> EmployeeRepository::runMonthlyPayroll(QList<EmployeeModel> employees, QDateTime expenseDate,
                                                       QString periodKey, QString workspaceId) {
    if (employees.isEmpty()) co_return 0;
    // Employees already paid for this workspace and period are dropped by payroll::unpaid, so a
    // repeated run writes only the ones still missing.
    const QSet<QString> paid = co_await expenses_->paidEmployees(workspaceId, periodKey);
    const QList<EmployeeModel> due = payroll::unpaid(employees, paid);
    if (due.isEmpty()) co_return 0;
    QList<ExpenseModel> batch;
    batch.reserve(due.size());
    for (const EmployeeModel& e : due)
        batch.append(payroll::expenseFor(e, workspaceId, periodKey, expenseDate));
    co_await expenses_->createExpenses(batch);
    // The count is returned only after the whole batch insert has succeeded.
    co_return int(batch.size());
}

} // namespace nv
