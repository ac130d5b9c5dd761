/*
 * Wires FinanceState's derived chain. Today feeds the month's first day. The month, the studio id
 * and each record list feed the expense and revenue ledgers. The ledgers, projects, subscriptions
 * and the salary switch feed the studio and project metrics. Both metrics collapse their inputs
 * the same way: the first failure wins, then any loading, then the calculator runs on data.
 */
#include "finance_state.h"

namespace nv {

namespace {

template <typename T>
using Async = state::AsyncValue<T>;

// The first failure among the inputs, in the order given.
template <typename... A>
std::optional<QString> firstFailure(const A&... values) {
    // Once set, failure is never overwritten. The comma fold checks values left to right, so the
    // earliest failed input gives the message.
    std::optional<QString> failure;
    const auto check = [&](const auto& v) {
        if (!failure && v.hasError()) failure = v.errorMessage();
    };
    (check(values), ...);
    return failure;
}

template <typename... A>
bool anyLoading(const A&... values) {
    // This is an || fold, so it stops at the first loading input.
    return (values.isLoading() || ...);
}

} // namespace

// Each Derived receives pointers to members declared before it, so the header's member order must
// stay as is. The &in.x pointers point to the referenced inputs, not to the by-value Inputs
// struct.
FinanceState::FinanceState(Inputs in, bool followClock, QObject* parent)
    : QObject(parent),
      month([](const QDate& d) { return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate(); }, &today),
      expenseLedger(
          [](const QString& studio, const Async<QList<ExpenseModel>>& list, const QDate& m) {
              // The ledger is built for month m and the studio id; loading and failure of the list
              // pass through map.
              return list.map(
                  [&](const QList<ExpenseModel>& rows) { return ExpenseLedger::of(rows, m, studio); });
          },
          &in.workspaceId, &in.expenses, &month),
      revenueLedger(
          [](const QString& studio, const Async<QList<RevenueModel>>& list, const QDate& m) {
              return list.map(
                  [&](const QList<RevenueModel>& rows) { return RevenueLedger::of(rows, m, studio); });
          },
          &in.workspaceId, &in.revenues, &month),
      studioMetrics(
          [](const std::optional<WorkspaceModel>& studio, bool salaries,
             const Async<QList<ProjectModel>>& projects, const Async<ExpenseLedger>& expenses,
             const Async<RevenueLedger>& revenues,
             const Async<QList<SubscriptionModel>>& subscriptions) -> Async<StudioFinancialMetrics> {
              // The studio figure needs the starting balance, so it stays loading without a studio
              // rather than failing.
              if (!studio) return Async<StudioFinancialMetrics>::loading();
              // Failures take precedence over loading. For example, failed projects with expenses
              // still loading give an error.
              if (auto failure = firstFailure(projects, expenses, revenues, subscriptions))
                  return Async<StudioFinancialMetrics>::error(*failure);
              if (anyLoading(projects, expenses, revenues, subscriptions))
                  return Async<StudioFinancialMetrics>::loading();
              // This is reached only once none of the four inputs has failed or is loading.
              // Projects are not passed on, yet the studio figure still waits for them.
              return Async<StudioFinancialMetrics>::data(FinancialCalculator::studioMetrics(
                  *expenses.value(), *revenues.value(), *subscriptions.value(), salaries,
                  studio->startingBalance));
          },
          &in.currentWorkspace, &includeSalaries, &in.projects, &expenseLedger, &revenueLedger,
          &in.subscriptions),
      projectMetrics(
          [](bool salaries, const Async<QList<ProjectModel>>& projects, const Async<ExpenseLedger>& expenses,
             const Async<RevenueLedger>& revenues, const Async<QList<SubscriptionModel>>& subscriptions,
             const QDate& m) -> Async<ProjectMetricsMap> {
              // Unlike the studio figure, this does not wait for a current studio.
              if (auto failure = firstFailure(projects, expenses, revenues, subscriptions))
                  return Async<ProjectMetricsMap>::error(*failure);
              if (anyLoading(projects, expenses, revenues, subscriptions))
                  return Async<ProjectMetricsMap>::loading();
              return Async<ProjectMetricsMap>::data(
                  FinancialCalculator::projectMetrics(*expenses.value(), *revenues.value(), *projects.value(),
                                                      *subscriptions.value(), salaries, m));
          },
          &includeSalaries, &in.projects, &expenseLedger, &revenueLedger, &in.subscriptions, &month) {
    // The date is re-read every minute, so a change of day reaches today within about a minute.
    if (followClock) {
        clock_.setInterval(60 * 1000);
        connect(&clock_, &QTimer::timeout, this, &FinanceState::refreshToday);
        clock_.start();
    }
}

std::optional<ProjectFinancialMetrics> FinanceState::metricsOf(const Async<ProjectMetricsMap>& map,
                                                               const QString& projectId) {
    // A null pointer means the map holds no data, and the result is then none.
    const ProjectMetricsMap* m = map.value();
    return m ? m->value(projectId) : std::nullopt;
}

std::optional<ProjectFinancialMetrics> FinanceState::projectMetricsOf(const QString& projectId) const {
    // A failure gives none here; a loading map gives none through metricsOf.
    if (projectMetrics.hasError()) return std::nullopt;
    return metricsOf(projectMetrics.peek(), projectId);
}

} // namespace nv
