/*
 * Wires the four dashboard lists as derived values. Each one is given a compute lambda followed by
 * pointers to its inputs, and the lambda's parameters follow the order of those pointers. Whenever
 * an input changes, the lambda picks the loaded values out of the async wrappers and hands them to
 * the matching dashboard list function.
 */
#include "dashboard_state.h"

namespace nv {

namespace {

template <typename T>
using Async = state::AsyncValue<T>;

// Yields an empty map while the projects load or after a failure, so every project row falls back
// to its generic label.
QHash<QString, QString> namesOf(const Async<QList<ProjectModel>>& projects) {
    QHash<QString, QString> names;
    if (const auto* list = projects.value())
        for (const ProjectModel& p : *list) names.insert(p.id, p.name);
    return names;
}

} // namespace

DashboardState::DashboardState(FinanceState& finance, state::Readable<QString>& workspaceId,
                               FinanceState::ListValue<ProjectModel>& projects,
                               FinanceState::ListValue<SubscriptionModel>& subscriptions, QObject* parent)
    : QObject(parent), categoryExpenses(
                           [](const QString& studio, bool salaries, const Async<ExpenseLedger>& ledger) {
                               const ExpenseLedger* l = ledger.value();
                               // The studio id is tested before the ledger, so without a current
                               // studio the chart is empty whatever the ledger holds.
                               if (studio.isEmpty() || !l) return QList<CategoryExpenseSlice>();
                               return dashboard::categorySlices(*l, salaries);
                           },
                           &workspaceId, &finance.includeSalaries, &finance.expenseLedger),
      revenueSources(
          [](const QString& studio, const Async<RevenueLedger>& ledger) {
              const RevenueLedger* l = ledger.value();
              if (studio.isEmpty() || !l) return QList<RevenueSourceSlice>();
              return dashboard::revenueSlices(*l);
          },
          &workspaceId, &finance.revenueLedger),
      recentTransactions(
          [](const QString& studio, DashboardTransactionFilter filter, const Async<ExpenseLedger>& expenses,
             const Async<RevenueLedger>& revenues, const Async<QList<ProjectModel>>& projectList) {
              if (studio.isEmpty()) return QList<DashboardTransactionItem>();
              // The static empty ledgers take the place of one that has not loaded. Movements of
              // the loaded kind still show instead of the whole list going empty, unlike the two
              // charts, which need their ledger.
              static const ExpenseLedger noExpenses;
              static const RevenueLedger noRevenues;
              const ExpenseLedger* e = expenses.value();
              const RevenueLedger* r = revenues.value();
              return dashboard::recentTransactions(e ? *e : noExpenses, r ? *r : noRevenues,
                                                   namesOf(projectList), filter);
          },
          &workspaceId, &transactionFilter, &finance.expenseLedger, &finance.revenueLedger, &projects),
      upcomingRenewals(
          [](const QString& studio, const Async<QList<SubscriptionModel>>& list, const QDate& today) {
              const auto* subs = list.value();
              if (studio.isEmpty() || !subs) return QList<SubscriptionModel>();
              // The studio id also filters the subscriptions themselves. finance.today is an
              // input, so the list moves on when the day changes.
              return dashboard::upcomingRenewals(*subs, studio, today);
          },
          &workspaceId, &subscriptions, &finance.today) {}

} // namespace nv
