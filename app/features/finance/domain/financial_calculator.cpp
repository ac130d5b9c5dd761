/*
 * Turns expense, revenue and subscription lists into studio-wide and per-project figures. The
 * public calculate functions only build the two ledgers for the chosen day. They pass them to
 * studioMetrics or projectMetrics, which read the ledgers' precomputed sums instead of the
 * records. Totals that decide a sign, a bound or the health band are rounded to cents first.
 * Runway ratios are rounded to nine decimals.
 */
#include "financial_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nv {

namespace {

// Amounts are kept in cents, but their sums in doubles carry binary noise: 0.36 + 149.90 is
// 150.26000000000002. Totals that decide a sign, a colour or a bound are rounded to cents
// first (adding 0 turns a rounded -0 into 0).
double cents(double v) { return std::round(v * 100.0) / 100.0 + 0.0; }

// A ratio of two cent totals, without the last bits' noise: 2704.68 / 150.26 is 18 months,
// not 17.999999999999996.
double settled(double ratio) { return std::round(ratio * 1e9) / 1e9; }

} // namespace

StudioFinancialMetrics FinancialCalculator::calculateStudioMetrics(
    const QList<ExpenseModel>& expenses, bool includeSalaries, const QList<ProjectModel>& /*projects*/,
    const QList<RevenueModel>& revenues, const QList<SubscriptionModel>& subscriptions,
    double startingBalance, const QDateTime& now) {
    const QDate today = now.date();
    // The ledgers are built without a workspace filter, so every record in the lists counts.
    return studioMetrics(ExpenseLedger::of(expenses, today), RevenueLedger::of(revenues, today),
                         subscriptions, includeSalaries, startingBalance);
}

ProjectMetricsMap FinancialCalculator::calculateProjectMetrics(
    const QList<ExpenseModel>& expenses, bool includeSalaries, const QList<ProjectModel>& projects,
    const QList<RevenueModel>& revenues, const QList<SubscriptionModel>& subscriptions,
    const std::optional<QDateTime>& referenceDate) {
    // With no projects the result is empty and no ledger is built. A missing referenceDate means
    // the current time.
    if (projects.isEmpty()) return {};
    const QDate ref = (referenceDate ? *referenceDate : QDateTime::currentDateTime()).date();
    return projectMetrics(ExpenseLedger::of(expenses, ref), RevenueLedger::of(revenues, ref), projects,
                          subscriptions, includeSalaries, ref);
}

StudioFinancialMetrics FinancialCalculator::studioMetrics(const ExpenseLedger& expenses,
                                                          const RevenueLedger& revenues,
                                                          const QList<SubscriptionModel>& subscriptions,
                                                          bool includeSalaries, double startingBalance) {
    StudioFinancialMetrics m;
    m.startingBalance = startingBalance;
    for (const SubscriptionModel& s : subscriptions) m.monthlySubscriptionCost += s.monthlyEquivalent();
    // Burn is this month's counted expenses plus every subscription's monthly equivalent.
    m.monthlyBurn = cents(expenses.monthly.amount(includeSalaries) + m.monthlySubscriptionCost);
    // Balance is the starting balance plus all revenue less all counted expenses. With a zero
    // balance and positive burn the runway is 0; with no burn it is infinite. Example: 2704.68
    // over 150.26 settles to exactly 18.
    m.currentBalance = cents(startingBalance + revenues.total - expenses.total.amount(includeSalaries));
    // An overdrawn studio has no runway, even in a month it has not spent anything yet.
    if (m.currentBalance < 0) m.runwayMonths = 0;
    else if (m.monthlyBurn <= 0) m.runwayMonths = std::numeric_limits<double>::infinity();
    else m.runwayMonths = m.currentBalance > 0 ? settled(m.currentBalance / m.monthlyBurn) : 0;
    m.netMonthlyCashFlow = cents(revenues.monthly - m.monthlyBurn);
    m.healthStatus = healthStatus(m.netMonthlyCashFlow, revenues.total, m.runwayMonths);
    return m;
}

FinancialHealthStatus FinancialCalculator::healthStatus(double netMonthlyCashFlow, double totalRevenue,
                                                        double runwayMonths) {
    using S = FinancialHealthStatus;
    // A month that covers its burn is self-sustaining once the studio has earned anything at all.
    // Otherwise the runway picks the band, and an infinite runway lands in comfortable. Example:
    // 5.9 months gives warning, 6 gives caution.
    if (netMonthlyCashFlow >= 0 && totalRevenue > 0) return S::selfSustaining;
    if (runwayMonths >= 18) return S::comfortable;
    if (runwayMonths >= 12) return S::healthy;
    if (runwayMonths >= 6) return S::caution;
    if (runwayMonths >= 3) return S::warning;
    return S::critical;
}

// Counts calendar months inclusively, ignoring the day. A start on 15 January with a reference on
// 2 March gives 2 + 1 = 3. A start after the reference, or an invalid date, counts as 1.
int FinancialCalculator::monthsToDate(const QDate& start, const QDate& reference) {
    if (!start.isValid() || !reference.isValid()) return 1;
    const int months = (reference.year() - start.year()) * 12 + (reference.month() - start.month()) + 1;
    return std::max(1, months);
}

double FinancialCalculator::costToDate(const SubscriptionModel& s, const QDate& reference) {
    return s.monthlyEquivalent() * monthsToDate(s.startDate.date(), reference);
}

ProjectMetricsMap FinancialCalculator::projectMetrics(const ExpenseLedger& expenses,
                                                      const RevenueLedger& revenues,
                                                      const QList<ProjectModel>& projects,
                                                      const QList<SubscriptionModel>& subscriptions,
                                                      bool includeSalaries, const QDate& reference) {
    ProjectMetricsMap out;
    if (projects.isEmpty()) return out;

    // Whether each project shares studio costs, decided once.
    QList<bool> active;
    active.reserve(projects.size());
    int activeCount = 0;
    for (const ProjectModel& p : projects) {
        active.append(!p.isCancelled());
        if (active.back()) ++activeCount;
    }
    // When every project is cancelled, the divisor falls back to all projects so it is never zero.
    // No project then gets overhead or unlisted subscription shares, since both need an active
    // project.
    if (activeCount == 0) activeCount = int(projects.size());
    // Unassigned expenses are split evenly among active projects. Example: 300 across three
    // projects with one cancelled gives 150 to each of the other two.
    const double overhead = expenses.unassigned.amount(includeSalaries) / activeCount;

    QList<double> toDate;
    toDate.reserve(subscriptions.size());
    // Each subscription's cost to date is computed once, not once per project.
    for (const SubscriptionModel& s : subscriptions) toDate.append(costToDate(s, reference));

    for (qsizetype i = 0; i < projects.size(); ++i) {
        const ProjectModel& p = projects[i];
        ProjectFinancialMetrics m;
        m.projectName = p.name;
        m.budget = p.budget;
        if (const auto it = expenses.byProject.constFind(p.id); it != expenses.byProject.constEnd()) {
            m.directExpenses = it->amount(includeSalaries);
            m.directExpenseCount = it->count(includeSalaries);
        }
        m.overheadShare = active[i] ? overhead : 0;
        // A subscription that lists project ids is split among exactly those ids, cancelled or
        // not. A subscription that lists none is split among the active projects. Example: 120 to
        // date shared by three ids gives 40 to each.
        for (qsizetype k = 0; k < subscriptions.size(); ++k) {
            const QStringList& shared = subscriptions[k].sharedAcrossProjects;
            if (shared.contains(p.id)) {
                m.subscriptionShare += toDate[k] / std::max<qsizetype>(1, shared.size());
                ++m.sharedToolCount;
            } else if (shared.isEmpty() && active[i]) {
                m.subscriptionShare += toDate[k] / activeCount;
                ++m.sharedToolCount;
            }
        }
        m.trueCost = cents(m.directExpenses + m.overheadShare + m.subscriptionShare);
        // A project with no revenue gets 0.
        m.revenue = revenues.byProject.value(p.id, 0.0);
        m.netProfit = cents(m.revenue - m.trueCost);
        out.insert(p.id, std::move(m));
    }
    return out;
}

} // namespace nv
