#pragma once

#include "features/finance/domain/financial_calculator.h"
#include "features/workspace/domain/workspace_model.h"

#include "core/state/async_value.h"
#include "core/state/value.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace nv {

// The finance figures of the current studio: the include-salaries switch, the studio's
// cash position and every project's true cost, recomputed from the live record lists and
// the studio's starting balance whenever one of them changes.
//
// Each list is read once per change into a ledger (sums per month, project, category
// and source, the latest records); the metrics and the dashboard's lists derive from the
// ledgers. A new starting balance or a flipped switch therefore costs no pass over the
// records, and one changed expense costs one pass.
class FinanceState : public QObject {
    Q_OBJECT
public:
    template <typename M>
    using ListValue = state::Readable<state::AsyncValue<QList<M>>>;

    // Every input must outlive this object.
    struct Inputs {
        state::Readable<std::optional<WorkspaceModel>>& currentWorkspace;
        state::Readable<QString>& workspaceId; // the current studio's id; empty without one
        ListValue<ProjectModel>& projects;
        ListValue<ExpenseModel>& expenses;
        ListValue<RevenueModel>& revenues;
        ListValue<SubscriptionModel>& subscriptions;
    };

    // `followClock`: move `today` when the local date changes (tests set it themselves).
    explicit FinanceState(Inputs inputs, bool followClock = true, QObject* parent = nullptr);

    // Whether salary expenses count (dashboardIncludeSalariesProvider); lives for the whole
    // run, not stored. The dashboard header sets it.
    state::Value<bool> includeSalaries{true};
    void setIncludeSalaries(bool on) { includeSalaries.set(on); }

    // The local calendar day the figures count from ("now"), and its month's first day.
    state::Value<QDate> today{QDate::currentDate()};
    state::Derived<QDate> month;

    // One pass over each list of the current studio. Loading and failures pass through.
    state::Derived<state::AsyncValue<ExpenseLedger>> expenseLedger;
    state::Derived<state::AsyncValue<RevenueLedger>> revenueLedger;

    // studioFinancialMetricsProvider: loading without a current studio; otherwise the
    // first failure of projects, expenses, revenues, subscriptions; loading while any of
    // them loads.
    state::Derived<state::AsyncValue<StudioFinancialMetrics>> studioMetrics;
    // projectFinancialMetricsMapProvider: the same without waiting for a studio.
    state::Derived<state::AsyncValue<ProjectMetricsMap>> projectMetrics;

    // projectFinancialMetricsProvider(id): the project's entry while the map has data;
    // none while it loads or failed, and for an id that is not in the map. Connect to
    // projectMetrics.changed to follow it.
    std::optional<ProjectFinancialMetrics> projectMetricsOf(const QString& projectId) const;
    static std::optional<ProjectFinancialMetrics> metricsOf(const state::AsyncValue<ProjectMetricsMap>& map,
                                                            const QString& projectId);

    // Reads the local date again (the timer does it every minute).
    void refreshToday() { today.set(QDate::currentDate()); }

private:
    QTimer clock_;
};

} // namespace nv
