#pragma once

#include "finance_ledger.h"
#include "financial_metrics.h"

#include "features/projects/domain/project_model.h"
#include "features/subscriptions/domain/subscription_model.h"

#include <QDateTime>

#include <optional>

namespace nv {

// The studio's cash position and every project's true cost, as pure functions of the
// records they are given (callers pass only the current studio's records). Nothing here
// reads the network or keeps state; the clock is read once per call unless passed in.
class FinancialCalculator {
public:
    // Salary expenses (ExpenseModel::isSalary) are left out of every expense figure,
    // the balance included, when `includeSalaries` is false.
    static StudioFinancialMetrics
    calculateStudioMetrics(const QList<ExpenseModel>& expenses, bool includeSalaries,
                           const QList<ProjectModel>& projects, const QList<RevenueModel>& revenues,
                           const QList<SubscriptionModel>& subscriptions, double startingBalance,
                           const QDateTime& now = QDateTime::currentDateTime());

    // One entry per project, in the projects' order; subscriptions count from their
    // start month to the month of `referenceDate` (default: now).
    static ProjectMetricsMap
    calculateProjectMetrics(const QList<ExpenseModel>& expenses, bool includeSalaries,
                            const QList<ProjectModel>& projects, const QList<RevenueModel>& revenues,
                            const QList<SubscriptionModel>& subscriptions,
                            const std::optional<QDateTime>& referenceDate = std::nullopt);

    // The same figures from ledgers already gathered (one pass over each list, shared by
    // every value that reads it). The studio's month is the ledgers'.
    static StudioFinancialMetrics studioMetrics(const ExpenseLedger& expenses, const RevenueLedger& revenues,
                                                const QList<SubscriptionModel>& subscriptions,
                                                bool includeSalaries, double startingBalance);
    static ProjectMetricsMap projectMetrics(const ExpenseLedger& expenses, const RevenueLedger& revenues,
                                            const QList<ProjectModel>& projects,
                                            const QList<SubscriptionModel>& subscriptions,
                                            bool includeSalaries, const QDate& reference);

    // First match wins: self-sustaining (non-negative net flow with some revenue ever),
    // then runway bounds 18, 12, 6, 3 months (inclusive), else critical.
    static FinancialHealthStatus healthStatus(double netMonthlyCashFlow, double totalRevenue,
                                              double runwayMonths);
    // Billing months from the start month to the reference month, both counted; at least 1.
    static int monthsToDate(const QDate& start, const QDate& reference);
    // The subscription's cost from its start month to the reference month.
    static double costToDate(const SubscriptionModel& subscription, const QDate& reference);
};

} // namespace nv
