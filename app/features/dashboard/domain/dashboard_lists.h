#pragma once

#include "features/expenses/domain/expense_category.h"
#include "features/finance/domain/finance_ledger.h"
#include "features/revenues/domain/revenue_source.h"
#include "features/subscriptions/domain/subscription_model.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace nv {

// Which movements the dashboard's recent list shows.
enum class DashboardTransactionFilter { all, expenses, revenues };

// One slice of the expense chart: a stored category text's sum and share of the total.
struct CategoryExpenseSlice {
    ExpenseCategory category; // the text resolved through ExpenseCategory::findById
    double amount = 0;
    double percent = 0; // 0 … 100

    bool operator==(const CategoryExpenseSlice&) const = default;
};

// One bar of the revenue chart.
struct RevenueSourceSlice {
    RevenueSource source; // the text resolved through RevenueSource::findById
    double amount = 0;
    double percent = 0; // 0 … 100

    bool operator==(const RevenueSourceSlice&) const = default;
};

// One row of the recent movements list.
struct DashboardTransactionItem {
    QString id; // of the expense or revenue
    bool isRevenue = false;
    QString title;
    QString subtitle;  // project name or a general label
    double amount = 0; // as stored; the row adds the sign
    QDateTime date;
    bool hasReceipt = false; // an expense with a receipt address

    bool operator==(const DashboardTransactionItem&) const = default;
};

// The dashboard's own labels (the expense and revenue screens word theirs differently).
// Ids are compared lower-cased; unknown ones get "Diğer Gelirler" / "Diğer Harcamalar".
QString dashboardSourceLabelTr(const QString& sourceId);
QString dashboardCategoryLabelTr(const QString& categoryId);

// The lists of the overview, from the ledgers of the current studio's records (gathered
// with that studio's id, so other studios' records are already left out).
namespace dashboard {

inline constexpr int kRecentTransactions = ExpenseLedger::kRecentCount;
inline constexpr int kRenewalDays = 15; // renewals due in 0 … 14 days

// Sums per stored category text (salaries left out unless included), largest first;
// equal sums keep the order in which their texts first occur. Empty when no expense is
// left or the total is not above 0.
QList<CategoryExpenseSlice> categorySlices(const ExpenseLedger& expenses, bool includeSalaries);
// The same per stored source text, without a salary rule.
QList<RevenueSourceSlice> revenueSlices(const RevenueLedger& revenues);
// The latest movements, newest first, at most kRecentTransactions; `projectNames` maps a
// project id to its name.
QList<DashboardTransactionItem> recentTransactions(const ExpenseLedger& expenses,
                                                   const RevenueLedger& revenues,
                                                   const QHash<QString, QString>& projectNames,
                                                   DashboardTransactionFilter filter);
// The studio's started subscriptions renewing within kRenewalDays - 1 days, soonest first.
QList<SubscriptionModel> upcomingRenewals(const QList<SubscriptionModel>& subscriptions,
                                          const QString& workspaceId, const QDate& today);

} // namespace dashboard

} // namespace nv
