/*
 * Builds the finance and dashboard states over settable lists of projects, expenses, revenues and
 * subscriptions, plus a current studio, so a test can change one input and read what the derived
 * states and screens make of it. Member order matters: the lists and the current studio are
 * declared before finance, and finance before dashboard, because each later member is built from
 * references to earlier ones and C++ constructs members in declaration order. The treasury
 * controller is given a writer that records each balance it is asked to store and reports
 * storeSucceeds as its outcome.
 */
#pragma once

// The finance and dashboard states over settable lists, as the screens see them.

#include "../../unit/finance/finance_records.h"

#include "features/dashboard/presentation/dashboard_state.h"
#include "features/finance/presentation/finance_state.h"
#include "features/finance/presentation/studio_treasury_action_controller.h"

#include <QJsonObject>

namespace nv_test {

template <typename T>
using Async = nv::state::AsyncValue<T>;
template <typename M>
using ListValue = nv::state::Value<Async<QList<M>>>;

// Makes the workspace model for the fixed test studio id from a JSON map; the role goes to fromMap
// separately, and the starting balance is what the dashboard's balance figures start from.
inline nv::WorkspaceModel studio(double startingBalance, const QString& role = QStringLiteral("owner"),
                                 const QString& currency = QStringLiteral("USD")) {
    return nv::WorkspaceModel::fromMap(QJsonObject{{"id", kStudio},
                                                   {"studio_name", "Quiet Pine Games"},
                                                   {"currency_code", currency},
                                                   {"starting_balance", startingBalance}},
                                       role);
}

struct DashboardFixture {
    explicit DashboardFixture(const QDate& today, double startingBalance = 10000,
                              const QString& role = QStringLiteral("owner")) {
        // The body runs after every member is built, so these two sets already reach the wired
        // finance and dashboard states.
        current.set(studio(startingBalance, role));
        finance.today.set(today);
    }

    nv::state::Value<QString> studioId{kStudio};
    nv::state::Value<std::optional<nv::WorkspaceModel>> current;
    ListValue<nv::ProjectModel> projects{Async<QList<nv::ProjectModel>>::data({})};
    ListValue<nv::ExpenseModel> expenses{Async<QList<nv::ExpenseModel>>::data({})};
    ListValue<nv::RevenueModel> revenues{Async<QList<nv::RevenueModel>>::data({})};
    ListValue<nv::SubscriptionModel> subscriptions{Async<QList<nv::SubscriptionModel>>::data({})};
    nv::FinanceState finance{{current, studioId, projects, expenses, revenues, subscriptions}, false};
    nv::DashboardState dashboard{finance, studioId, projects, subscriptions};
    nv::state::Value<int> navigation{0};

    // What the treasury writer was asked to store.
    QList<double> stored;
    // Flip this before a treasury action to make the writer report failure; stored grows by one
    // entry per write and is never cleared.
    bool storeSucceeds = true;
    nv::StudioTreasuryActionController treasury{
        current, [this](QString, QString, QString, double balance) -> QCoro::Task<bool> {
            stored << balance;
            co_return storeSucceeds;
        }};
};

} // namespace nv_test
