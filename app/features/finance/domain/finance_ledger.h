#pragma once

#include "features/expenses/domain/expense_model.h"
#include "features/revenues/domain/revenue_model.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace nv {

// A sum kept apart for salary and other expenses, so that switching salaries on or
// off needs no second pass over the records.
struct SplitSum {
    double other = 0;
    double salary = 0;
    int otherCount = 0;
    int salaryCount = 0;

    void add(double amount, bool isSalary) {
        if (isSalary) {
            salary += amount;
            ++salaryCount;
        } else {
            other += amount;
            ++otherCount;
        }
    }
    double amount(bool includeSalaries) const { return includeSalaries ? other + salary : other; }
    int count(bool includeSalaries) const { return includeSalaries ? otherCount + salaryCount : otherCount; }

    bool operator==(const SplitSum&) const = default;
};

// The amount of one stored category text, with where it first occurred among all
// expenses and among the expenses that are not salaries (-1: none).
struct CategoryTotal {
    QString category;
    SplitSum sum;
    qsizetype firstIndex = -1;
    qsizetype firstOtherIndex = -1;

    bool operator==(const CategoryTotal&) const = default;
};

// Everything the finance figures and the dashboard read from a studio's expenses,
// gathered in one pass: all-time and this month's sums, the unassigned pool, sums per
// project id and per stored category text, and the latest expenses.
struct ExpenseLedger {
    static constexpr int kRecentCount = 7;

    QDate month; // the first day of the month counted as "this month"
    SplitSum total;
    SplitSum monthly;    // dated in `month`
    SplitSum unassigned; // without a project id (absent or empty)
    QHash<QString, SplitSum> byProject;
    QList<CategoryTotal> byCategory; // in order of first occurrence
    QList<ExpenseModel> recent;      // the latest kRecentCount, newest first, salaries included

    // `today` picks the month. A non-empty `workspaceId` keeps only that studio's records.
    static ExpenseLedger of(const QList<ExpenseModel>& expenses, const QDate& today,
                            const QString& workspaceId = QString());

    bool operator==(const ExpenseLedger&) const = default;
};

// The amount of one stored source text.
struct SourceTotal {
    QString source;
    double amount = 0;
    int count = 0;

    bool operator==(const SourceTotal&) const = default;
};

// The same for a studio's revenues.
struct RevenueLedger {
    static constexpr int kRecentCount = ExpenseLedger::kRecentCount;

    QDate month;
    double total = 0;
    double monthly = 0;
    int count = 0;
    QHash<QString, double> byProject;
    QList<SourceTotal> bySource; // in order of first occurrence
    QList<RevenueModel> recent;  // the latest kRecentCount, newest first

    static RevenueLedger of(const QList<RevenueModel>& revenues, const QDate& today,
                            const QString& workspaceId = QString());

    bool operator==(const RevenueLedger&) const = default;
};

} // namespace nv
