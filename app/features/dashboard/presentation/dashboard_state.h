#pragma once

#include "features/dashboard/domain/dashboard_lists.h"
#include "features/finance/presentation/finance_state.h"

namespace nv {

// The overview's lists besides the finance figures, each recomputed when one of its
// inputs changes: a new list from a stream, another studio, the salary switch or the
// movement filter. A list that is loading or failed counts as empty; without a current
// studio every list is empty. The filter lives for the whole run.
class DashboardState : public QObject {
    Q_OBJECT
public:
    // Every input must outlive this object.
    DashboardState(FinanceState& finance, state::Readable<QString>& workspaceId,
                   FinanceState::ListValue<ProjectModel>& projects,
                   FinanceState::ListValue<SubscriptionModel>& subscriptions, QObject* parent = nullptr);

    // dashboardTransactionFilterProvider; the screen sets it directly.
    state::Value<DashboardTransactionFilter> transactionFilter{DashboardTransactionFilter::all};
    void setTransactionFilter(DashboardTransactionFilter f) { transactionFilter.set(f); }

    state::Derived<QList<CategoryExpenseSlice>> categoryExpenses;       // dashboardCategoryExpensesProvider
    state::Derived<QList<RevenueSourceSlice>> revenueSources;           // dashboardRevenueSourcesProvider
    state::Derived<QList<DashboardTransactionItem>> recentTransactions; // dashboardRecentTransactionsProvider
    state::Derived<QList<SubscriptionModel>> upcomingRenewals;          // dashboardUpcomingRenewalsProvider
};

} // namespace nv
