#pragma once

#include "employee_model.h"

#include "features/expenses/domain/expense_model.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace nv {

// The monthly payroll: one salary expense per active employee and month.
namespace payroll {

// "yyyy-MM" of the month (March 2025 -> "2025-03"), stored in "payroll_period".
QString periodKey(const QDate& anyDayOfMonth);
// The first day of the month of `date`: choosing 31 January picks January.
QDate periodOf(const QDate& date);
// "MMMM yyyy" in Turkish ("Mart 2025").
QString periodDisplayText(const QDate& period);

// "Maaş Bordrosu (<period key>) - <full name> (<role title>)".
QString description(const QString& periodKey, const EmployeeModel& employee);

// The salary expense of one employee for a period: category "salaries", the employee's
// project unless the salary is a studio cost, amount = total monthly cost.
ExpenseModel expenseFor(const EmployeeModel& employee, const QString& workspaceId, const QString& periodKey,
                        const QDateTime& expenseDate);

// The employees of `employees` (in order) whose id is not in `alreadyPaid`.
QList<EmployeeModel> unpaid(const QList<EmployeeModel>& employees, const QSet<QString>& alreadyPaid);

// The total shown in the payroll dialog: every employee given, paid or not.
double totalPayrollSum(const QList<EmployeeModel>& employees);

} // namespace payroll
} // namespace nv
