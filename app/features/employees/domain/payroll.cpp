/*
 * Pure helpers for the monthly payroll. A month is identified by its first day and a zero-padded
 * "yyyy-MM" key. expenseFor turns one employee into a salary expense tagged with that key, and
 * unpaid() drops employees whose ids are already in a given set.
 */
#include "payroll.h"

#include <QLocale>

namespace nv::payroll {

QString periodKey(const QDate& d) {
    // Padding to widths 4 and 2 gives e.g. 9 March 2025 -> "2025-03". The day is ignored.
    return QStringLiteral("%1-%2")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'));
}

QDate periodOf(const QDate& date) { return QDate(date.year(), date.month(), 1); }

QString periodDisplayText(const QDate& period) {
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(period, QStringLiteral("MMMM yyyy"));
}

QString description(const QString& key, const EmployeeModel& e) {
    return QStringLiteral("Maaş Bordrosu (%1) - %2 (%3)").arg(key, e.fullName, e.roleTitle);
}

ExpenseModel expenseFor(const EmployeeModel& employee, const QString& workspaceId, const QString& key,
                        const QDateTime& expenseDate) {
    ExpenseModel x;
    x.workspaceId = workspaceId;
    // Studio-overhead salaries leave projectId unset, so they are not charged to any project.
    if (!employee.isStudioOverhead) x.projectId = employee.primaryProjectId;
    x.employeeId = employee.id;
    x.payrollPeriod = key;
    x.amount = employee.totalMonthlyCost();
    x.date = expenseDate;
    x.category = QStringLiteral("salaries");
    x.description = description(key, employee);
    x.paymentMethod = employee.paymentMethod;
    x.createdAt = QDateTime::currentDateTime();
    return x;
}

QList<EmployeeModel> unpaid(const QList<EmployeeModel>& employees, const QSet<QString>& alreadyPaid) {
    QList<EmployeeModel> out;
    for (const EmployeeModel& e : employees)
        if (!alreadyPaid.contains(e.id)) out.append(e);
    return out;
}

// Adds up every employee passed, paid or not, so the total does not shrink once part of a period
// has been paid.
double totalPayrollSum(const QList<EmployeeModel>& employees) {
    double sum = 0;
    for (const EmployeeModel& e : employees) sum += e.totalMonthlyCost();
    return sum;
}

} // namespace nv::payroll
