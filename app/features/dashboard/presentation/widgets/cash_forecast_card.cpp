/*
 * Draws a twelve-month cash balance projection as a line chart, with a red mark where the cash
 * runs out, a status badge and a hover table. forecastsOf builds the forecasts from the finance
 * state and the subscriptions list. The constructor builds the chart, a y axis that lives as long
 * as the card, and an empty-state note. It then listens to metrics, ledger, subscriptions and
 * today, folding each burst of changes into one refresh. refresh rebuilds the series and x axis
 * every time and stores forecast_, withSalaries_ and secondLine_, which tableHtml reads for the
 * tooltip.
 */
#include "cash_forecast_card.h"

#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "features/dashboard/domain/chart_scale.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace nv {

namespace {

// Month names are always Turkish, whatever the system locale. The year form gives the long
// standalone name followed by a space and the year, for the badge and table; the plain form gives
// the short name, for the x axis ticks.
QString monthName(const QDate& month, bool withYear) {
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    QString name =
        tr.standaloneMonthName(month.month(), withYear ? QLocale::LongFormat : QLocale::ShortFormat);
    return withYear ? name + QLatin1Char(' ') + QString::number(month.year()) : name;
}

} // namespace

// Returns a pair of default forecasts with no months while metrics or ledger have no data, and
// refresh shows those as the empty state. With salaries included both entries are the same
// forecast. Otherwise, for example, a balance of 100000 and all-time salary expenses of 30000 give
// a shown line starting at 100000 with salary-free monthly spending, and a second line starting at
// 70000 with salaried spending.
std::pair<dashboard::CashForecast, dashboard::CashForecast>
CashForecastCard::forecastsOf(const FinanceState& finance, const QList<SubscriptionModel>& subscriptions) {
    const auto& metrics = finance.studioMetrics.peek();
    const auto& ledger = finance.expenseLedger.peek();
    const QDate today = finance.today.peek();
    if (!metrics.hasData() || !ledger.hasData()) return {};
    const StudioFinancialMetrics& m = *metrics.value();
    const ExpenseLedger& e = *ledger.value();
    const bool include = finance.includeSalaries.peek();
    const auto shown =
        dashboard::CashForecast::project(m.currentBalance, e.monthly.amount(include), subscriptions, today);
    if (include) return {shown, shown};
    // The balance with salaries counted: the salary expenses of all time come off too.
    const double balanceWith = m.currentBalance - e.total.salary;
    const auto with =
        dashboard::CashForecast::project(balanceWith, e.monthly.amount(true), subscriptions, today);
    return {shown, with};
}

CashForecastCard::CashForecastCard(FinanceState& finance,
                                   FinanceState::ListValue<SubscriptionModel>& subscriptions,
                                   std::function<QString()> currency, QWidget* parent)
    : QFrame(parent), finance_(finance), subscriptions_(subscriptions), currency_(std::move(currency)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("forecastCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    runOut_ = new QLabel(this);
    runOut_->setObjectName(QStringLiteral("forecastRunOut"));
    addCardHeader(
        column, QStringLiteral("12 Aylık Nakit Projeksiyonu"),
        QStringLiteral("Mevcut bakiye, bu ayın giderleri ve abonelik yenilemeleriyle; gelir varsayılmadan"),
        runOut_);

    // The chart has no parent here; the QChartView built below takes ownership of it.
    chart_ = new QChart;
    chart_->setBackgroundVisible(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->legend()->setLabelColor(colors::color(colors::textSecondary));
    // Labels of its own on the grid values ("500 bin", "1,5 mn"): the printf format of a
    // plain value axis has no digit grouping, and a TRY or JPY studio's balance has seven
    // or more digits.
    axisY_ = new QCategoryAxis(chart_);
    // Labels sit on their values rather than between category bounds, so each grid label reads as
    // the balance at that line. The axis is kept for the card's lifetime, and refresh only swaps
    // its labels.
    axisY_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisY_->setLineVisible(false);
    axisY_->setGridLineColor(colors::color(colors::fieldFill));
    axisY_->setLabelsColor(colors::color(colors::textMuted));
    QFont small = font();
    small.setPixelSize(10);
    axisY_->setLabelsFont(small);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFixedHeight(240);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background: transparent"));
    view_->setObjectName(QStringLiteral("forecastChart"));
    column->addWidget(view_);
    // Hidden at first; refresh shows either this note or the chart view, never both.
    empty_ = makeCardEmptyState(
        QStringLiteral("show_chart"), QStringLiteral("Henüz projeksiyon için veri yok"),
        QStringLiteral("Projeksiyonu görmek için açılış bakiyesini girin veya bir harcama ekleyin"), this);
    empty_->setObjectName(QStringLiteral("forecastEmpty"));
    empty_->hide();
    column->addWidget(empty_);

    // Coalesce the burst of changes one new list causes into one redraw.
    auto later = [this] {
        // pending_ makes sure at most one refresh is queued. The timer's context object is this
        // card, so a queued call is dropped if the card is destroyed first.
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            refresh();
        });
    };
    connect(&finance_.studioMetrics, &state::Observable::changed, this, later);
    connect(&finance_.expenseLedger, &state::Observable::changed, this, later);
    connect(&subscriptions_, &state::Observable::changed, this, later);
    connect(&finance_.today, &state::Observable::changed, this, later);
    // Draws once right away, so the card shows the current data before any change arrives.
    refresh();
}

// QCategoryAxis derives from QValueAxis, so the stored y axis is returned as its base type.
QValueAxis* CashForecastCard::valueAxis() const { return axisY_; }

// isHidden is used rather than isVisible, so the answer holds even while the card itself is off
// screen.
bool CashForecastCard::showsEmptyState() const { return !empty_->isHidden(); }

QString CashForecastCard::runOutText() const { return runOut_->text(); }

void CashForecastCard::refresh() {
    const auto& subs = subscriptions_.peek();
    // Subscriptions that have not loaded count as none, so the projection still runs from balance
    // and expenses alone.
    const QList<SubscriptionModel> list = subs.hasData() ? *subs.value() : QList<SubscriptionModel>{};
    std::tie(forecast_, withSalaries_) = forecastsOf(finance_, list);
    secondLine_ = !finance_.includeSalaries.peek() && !forecast_.months.isEmpty();

    // Series and the x axis are rebuilt on every call because the month labels move with today.
    // Only the y axis's labels are removed, since that axis object is reused.
    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes(Qt::Horizontal)) {
        chart_->removeAxis(a);
        delete a;
    }
    for (const QString& label : axisY_->categoriesLabels()) axisY_->remove(label);
    // A start balance of zero with zero outflow in every month would only draw a flat line at
    // zero, so it counts as nothing to show. A negative balance with no outflow still draws.
    const bool nothing = forecast_.months.isEmpty() ||
                         (forecast_.startBalance == 0 &&
                          std::all_of(forecast_.months.begin(), forecast_.months.end(),
                                      [](const dashboard::ForecastMonth& m) { return m.outflow == 0; }));
    view_->setVisible(!nothing);
    empty_->setVisible(nothing);
    if (nothing) {
        // Clears the badge and tooltip so no text from an earlier draw remains.
        runOut_->hide();
        runOut_->setText(QString());
        view_->setToolTip(QString());
        return;
    }

    // X positions: 0 is today and i + 1 is forecast month i, matching the points appended in the
    // line lambda.
    auto* axisX = new QCategoryAxis(chart_);
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A little room on both sides, so a mark on the first or last month is drawn whole.
    axisX->setRange(-0.3, dashboard::CashForecast::kMonths + 0.3);
    axisX->setStartValue(-0.3);
    axisX->setGridLineVisible(false);
    axisX->setLineVisible(false);
    QFont small = font();
    small.setPixelSize(10);
    axisX->setLabelsFont(small);
    axisX->setLabelsColor(colors::color(colors::textSecondary));
    axisX->append(QStringLiteral("Bugün"), 0);
    for (int i = 0; i < forecast_.months.size(); ++i)
        axisX->append(monthName(forecast_.months.at(i).month, false), i + 1);
    chart_->addAxis(axisX, Qt::AlignBottom);

    // Both bounds start at zero, so the y range always contains zero. Each line drawn widens them.
    double lo = 0, hi = 0;
    auto line = [&](const dashboard::CashForecast& f, const QString& name, const QColor& color,
                    Qt::PenStyle style) {
        auto* s = new QLineSeries(chart_);
        s->setName(name);
        s->append(0, f.startBalance);
        lo = std::min(lo, f.startBalance);
        hi = std::max(hi, f.startBalance);
        for (int i = 0; i < f.months.size(); ++i) {
            s->append(i + 1, f.months.at(i).balance);
            lo = std::min(lo, f.months.at(i).balance);
            hi = std::max(hi, f.months.at(i).balance);
        }
        QPen pen(color, 2.5, style);
        s->setPen(pen);
        chart_->addSeries(s);
        s->attachAxis(axisX);
        s->attachAxis(axisY_);
        return s;
    };
    const QColor indigo = colors::color(colors::accent);
    // The solid line is always the switch's setting. The dashed line, and the legend, appear only
    // when salaries are excluded.
    if (secondLine_) {
        line(forecast_, QStringLiteral("Maaşlar hariç"), indigo, Qt::SolidLine);
        line(withSalaries_, QStringLiteral("Maaşlar dahil"), colors::color(colors::success), Qt::DashLine);
    } else {
        line(forecast_, QStringLiteral("Bakiye"), indigo, Qt::SolidLine);
    }
    chart_->legend()->setVisible(secondLine_);

    // The run-out month, on the shown line; a balance already at or below zero is marked
    // today instead.
    const bool alreadyOut = forecast_.startBalance <= 0;
    // A balance already at or below zero takes precedence over a later run-out index. runOutIndex
    // indexes months, so its x position is one more.
    if (alreadyOut || forecast_.runOutIndex) {
        auto* mark = new QScatterSeries(chart_);
        mark->setName(QStringLiteral("Nakit tükeniyor"));
        mark->setMarkerSize(12);
        mark->setColor(colors::color(colors::danger));
        mark->setBorderColor(colors::color(colors::surface));
        if (alreadyOut) mark->append(0, forecast_.startBalance);
        else mark->append(*forecast_.runOutIndex + 1, forecast_.months.at(*forecast_.runOutIndex).balance);
        chart_->addSeries(mark);
        mark->attachAxis(axisX);
        mark->attachAxis(axisY_);
        // The marker's legend entry is hidden, so the legend lists only the lines.
        if (chart_->legend()->markers(mark).size())
            chart_->legend()->markers(mark).first()->setVisible(false);
    }
    // span is at least 1, so an all-zero range still gets a step. Example: lo -20000 and hi 100000
    // give pad 10000, bottom -30000 and top 110000. If gridLineStep returns 20000, labels fall at
    // -20000, 0, 20000 and so on up to 100000. The 1e-6 allows for summing error, and values
    // within half a step of zero are labelled as exactly 0.
    const double span = std::max({std::abs(lo), std::abs(hi), 1.0});
    const double pad = span * 0.1;
    const double bottom = lo < 0 ? lo - pad : 0, top = hi + pad;
    const double step = dashboard::gridLineStep(span * 1.1, 6);
    axisY_->setStartValue(bottom);
    axisY_->setRange(bottom, top);
    axisY_->setTickInterval(step);
    for (double v = std::ceil(bottom / step) * step; v <= top + 1e-6; v += step)
        axisY_->append(dashboard::compactAxisLabel(std::abs(v) < step / 2 ? 0 : v), v);

    if (alreadyOut) {
        runOut_->setText(QStringLiteral("Nakit tükendi"));
        runOut_->setProperty("badge", "danger");
    } else if (forecast_.runOutIndex) {
        runOut_->setText(QStringLiteral("Nakit ") + monthName(*forecast_.runOutMonth(), true) +
                         QStringLiteral(" ayında tükeniyor"));
        runOut_->setProperty("badge", "danger");
    } else {
        runOut_->setText(QStringLiteral("12 ay içinde nakit tükenmiyor"));
        runOut_->setProperty("badge", "success");
    }
    // The badge property feeds the style sheet, and Qt does not restyle a widget when a dynamic
    // property changes, so it is unpolished and polished again.
    runOut_->style()->unpolish(runOut_);
    runOut_->style()->polish(runOut_);
    runOut_->show();
    view_->setToolTip(tableHtml());
}

QString CashForecastCard::tableHtml() const {
    // Money has no decimals. The currency code is fetched through the callback on each call, so it
    // follows the current studio.
    if (forecast_.months.isEmpty()) return {};
    const auto money = AppFormatters::currency(currency_(), 0);
    QString html = QStringLiteral("<table cellspacing='0' cellpadding='3'><tr><th align='left'>Ay</th>"
                                  "<th align='right'>Çıkış</th><th align='right'>Bakiye</th>");
    if (secondLine_) html += QStringLiteral("<th align='right'>Maaşlar dahil</th>");
    html += QStringLiteral("</tr>");
    for (int i = 0; i < forecast_.months.size(); ++i) {
        const auto& m = forecast_.months.at(i);
        // The dot marks the run-out month only when the start balance is positive. In the
        // already-out case the mark is on today, which has no row.
        const bool out = forecast_.startBalance > 0 && forecast_.runOutIndex && *forecast_.runOutIndex == i;
        html += QStringLiteral("<tr><td>") + monthName(m.month, true) +
                (out ? QStringLiteral(" ●") : QString()) + QStringLiteral("</td><td align='right'>") +
                money.format(m.outflow) + QStringLiteral("</td><td align='right'>") +
                money.format(m.balance) + QStringLiteral("</td>");
        // Reads the same index from withSalaries_, which forecastsOf projected from the same
        // subscriptions and today.
        if (secondLine_)
            html += QStringLiteral("<td align='right'>") + money.format(withSalaries_.months.at(i).balance) +
                    QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace nv
