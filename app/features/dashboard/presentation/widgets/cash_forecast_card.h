#pragma once

#include "features/dashboard/domain/cash_forecast.h"
#include "features/finance/presentation/finance_state.h"

#include <QFrame>

#include <functional>
#include <utility>

class QChart;
class QChartView;
class QLabel;
class QCategoryAxis;
class QValueAxis;

namespace nv {

// "12 Aylık Nakit Projeksiyonu": the balance month by month from today's balance, this
// month's expenses and the subscriptions' renewals, with the month the cash runs out
// marked. With salaries switched off a second line shows the balance without them.
// Hovering the chart shows the same figures as a table.
class CashForecastCard : public QFrame {
    Q_OBJECT
public:
    CashForecastCard(FinanceState& finance, FinanceState::ListValue<SubscriptionModel>& subscriptions,
                     std::function<QString()> currency, QWidget* parent = nullptr);
    void refresh();
    // A redraw is queued for the next turn of the event loop (a burst of changes).
    bool refreshPending() const { return pending_; }

    // The forecast with the switch's setting, and the one counting salaries (the same
    // when salaries are included).
    const dashboard::CashForecast& forecast() const { return forecast_; }
    const dashboard::CashForecast& withSalaries() const { return withSalaries_; }
    bool showsSecondLine() const { return secondLine_; }
    QString runOutText() const;
    QString tableHtml() const;
    QValueAxis* valueAxis() const;
    // Nothing to project (no balance, no spending): a note instead of a flat line at zero.
    bool showsEmptyState() const;

    // The forecasts of a finance state (both as above), without a widget.
    static std::pair<dashboard::CashForecast, dashboard::CashForecast>
    forecastsOf(const FinanceState& finance, const QList<SubscriptionModel>& subscriptions);

private:
    FinanceState& finance_;
    FinanceState::ListValue<SubscriptionModel>& subscriptions_;
    std::function<QString()> currency_;
    QChartView* view_;
    QWidget* empty_;
    QChart* chart_;
    QCategoryAxis* axisY_;
    QLabel* runOut_;
    dashboard::CashForecast forecast_;
    dashboard::CashForecast withSalaries_;
    bool secondLine_ = false;
    bool pending_ = false;
};

} // namespace nv
