/*
 * Shows two dashboard charts side by side: a donut of expenses by category and bars of revenue by
 * source. Each card holds a two-page stack, where page 0 is the empty state and page 1 is the
 * chart with a legend of at most five lines. DashboardChartsCard keeps both cards in a
 * ResponsiveRow. Whenever DashboardState's categoryExpenses or revenueSources changes, it passes
 * that list to the matching card's setSlices, reading the currency code through a callback each
 * time. setSlices rebuilds series, legend and, for the bars, the x axis from scratch. Hovering a
 * slice explodes it and changes the donut's centre text, and hovering a bar shows a tooltip.
 */
#include "dashboard_charts_card.h"

#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/summary_card.h"
#include "features/dashboard/domain/chart_scale.h"
#include "features/dashboard/presentation/dashboard_state.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace nv {

namespace {

// Every slice or bar is drawn, but the legend stops after kLegendLines entries.
constexpr int kChartHeight = 210;
constexpr int kLegendLines = 5;

// Strips background, built-in legend and margins so the plot fills the view; legends are drawn as
// widgets below the chart instead.
QChart* bareChart() {
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

QChartView* chartView(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(kChartHeight);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    // A translucent view lets the card's own background show through the chart.
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

// One legend line: a dot, the label, the amount (in `amountTone`) and the share.
QWidget* legendLine(const QColor& color, const QString& label, const QString& amount, double percent,
                    const char* amountTone, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("legendLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ColorDot(color, 10, line));
    auto* l = new ElideLabel(label, line);
    l->setProperty("textStyle", "body");
    row->addWidget(l, 1);
    auto* a = styledLabel(amount, "strong", line, amountTone);
    row->addWidget(a);
    auto* p =
        styledLabel(QStringLiteral("(") + AppFormatters::formatPercent(percent, 1) + QStringLiteral(")"),
                    "caption", line);
    row->addWidget(p);
    // The legendText property joins label, amount and "(share)", so legendLines can read a row
    // without walking its child labels.
    line->setProperty("legendText", label + QLatin1Char(' ') + amount + QLatin1Char(' ') + p->text());
    return line;
}

void clearLayout(QVBoxLayout* layout) {
    // takeAt(0) returns null once the layout is empty. Legend widgets are deleted along with their
    // layout items, so repeated setSlices calls do not pile them up.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
}

QStringList legendTexts(QVBoxLayout* layout) {
    QStringList out;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) out << w->property("legendText").toString();
    return out;
}

} // namespace

// ---- Expenses -----------------------------------------------------------------------

ExpenseDonutCard::ExpenseDonutCard(QWidget* parent) : QWidget(parent) {
    // makeDashboardCard fills column with the card's inner layout.
    QVBoxLayout* column = nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = makeDashboardCard(this, &column);
    card->setObjectName(QStringLiteral("expenseChartCard"));
    outer->addWidget(card);
    addCardHeader(column, QStringLiteral("Gider Dağılımı"),
                  QStringLiteral("Harcamaların kategorilere göre dökümü"));

    stack_ = new QStackedWidget(card);
    // Page order matters: isEmptyShown treats index 0 as the empty state, and setSlices switches
    // between indices 0 and 1.
    stack_->addWidget(makeCardEmptyState(
        QStringLiteral("donut_large"), QStringLiteral("Henüz harcama kaydı yok"),
        QStringLiteral("Kategori grafiğini görmek için yeni bir harcama ekleyin"), stack_));
    auto* content = new QWidget(stack_);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto* chart = bareChart();
    series_ = new QPieSeries(chart);
    series_->setHoleSize(0.52);
    series_->setPieSize(0.92);
    chart->addSeries(series_);
    view_ = chartView(chart, content);
    col->addWidget(view_);
    connect(series_, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        // Entering a slice selects its index; leaving passes -1, which restores the category count
        // in the centre.
        select(state ? int(series_->slices().indexOf(slice)) : -1);
    });

    // The hole's text sits over the chart's centre.
    auto* centre = new QWidget(view_);
    // Mouse events pass through the centre overlay, so slices under it still report hovers.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cc = new QVBoxLayout(centre);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(0);
    centreValue_ = styledLabel(QString(), "title", centre);
    centreValue_->setAlignment(Qt::AlignCenter);
    centreCaption_ = styledLabel(QString(), "caption", centre);
    centreCaption_->setAlignment(Qt::AlignCenter);
    centreCaption_->setWordWrap(true);
    cc->addStretch(1);
    cc->addWidget(centreValue_);
    cc->addWidget(centreCaption_);
    cc->addStretch(1);
    centre->setFixedSize(96, 80);
    // Keeps the fixed 96×80 overlay centred in the view. It runs whenever the plot area changes
    // and once at the end of the constructor.
    auto placeCentre = [centre, this] {
        centre->move((view_->width() - centre->width()) / 2, (view_->height() - centre->height()) / 2);
    };
    connect(chart, &QChart::plotAreaChanged, centre, placeCentre);
    legendBox_ = new QWidget(content);
    legend_ = new QVBoxLayout(legendBox_);
    legend_->setContentsMargins(0, 0, 0, 0);
    legend_->setSpacing(8);
    col->addWidget(legendBox_);
    col->addStretch(1);
    stack_->addWidget(content);
    column->addWidget(stack_, 1);
    placeCentre();
}

bool ExpenseDonutCard::isEmptyShown() const { return stack_->currentIndex() == 0; }

void ExpenseDonutCard::setSlices(const QList<CategoryExpenseSlice>& slices, const QString& currencyCode) {
    slices_ = slices;
    // The selection is reset before the slices change, so updateCentre never indexes a slice that
    // no longer exists.
    selected_ = -1;
    series_->clear();
    clearLayout(legend_);
    // With no slices the empty page is shown; the donut keeps no slices and the legend no lines.
    if (slices.isEmpty()) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setBold(true);
    for (const CategoryExpenseSlice& s : slices) {
        auto* slice = series_->append(dashboardCategoryLabelTr(s.category.id), s.amount);
        const QColor c = colors::argb(s.category.color);
        slice->setColor(c);
        slice->setBorderColor(colors::color(colors::surface));
        slice->setBorderWidth(3);
        slice->setExplodeDistanceFactor(0.06);
        // Only slices of 8 percent or more get an in-slice whole-number label, because smaller
        // wedges leave too little room; a 5 percent slice stays blank.
        const bool labelled = s.percent >= 8;
        slice->setLabel(labelled ? AppFormatters::formatPercent(s.percent, 0) : QString());
        slice->setLabelVisible(labelled);
        slice->setLabelPosition(QPieSlice::LabelInsideNormal);
        slice->setLabelColor(colors::color(colors::white));
        slice->setLabelFont(labelFont);
    }
    const auto money = AppFormatters::currency(currencyCode, 2);
    // The legend shows the first five slices in the order given, with amounts at two decimals.
    for (int i = 0; i < std::min<int>(kLegendLines, slices.size()); ++i) {
        const auto& s = slices.at(i);
        legend_->addWidget(legendLine(colors::argb(s.category.color), dashboardCategoryLabelTr(s.category.id),
                                      money.format(s.amount), s.percent, nullptr, legendBox_));
    }
    updateCentre();
}

void ExpenseDonutCard::select(int index) {
    // An index beyond the list, or -1, clears the selection; only the chosen slice is exploded.
    if (index >= slices_.size()) index = -1;
    selected_ = index;
    const auto list = series_->slices();
    for (int i = 0; i < list.size(); ++i) list.at(i)->setExploded(i == index);
    updateCentre();
}

void ExpenseDonutCard::updateCentre() {
    // With a slice selected, the centre shows its share and category name; otherwise it shows how
    // many categories there are.
    if (selected_ >= 0) {
        const auto& s = slices_.at(selected_);
        centreValue_->setText(AppFormatters::formatPercent(s.percent, 1));
        centreCaption_->setText(dashboardCategoryLabelTr(s.category.id));
    } else {
        centreValue_->setText(QString::number(slices_.size()));
        centreCaption_->setText(QStringLiteral("Kategori"));
    }
}

QString ExpenseDonutCard::centreValue() const { return centreValue_->text(); }
QString ExpenseDonutCard::centreCaption() const { return centreCaption_->text(); }
QStringList ExpenseDonutCard::legendLines() const { return legendTexts(legend_); }
QStringList ExpenseDonutCard::sectionLabels() const {
    QStringList out;
    // Unlabelled slices give an empty string, so positions still line up with the slices.
    for (const QPieSlice* s : series_->slices()) out << (s->isLabelVisible() ? s->label() : QString());
    return out;
}

// ---- Revenues -----------------------------------------------------------------------

RevenueBarsCard::RevenueBarsCard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = makeDashboardCard(this, &column);
    card->setObjectName(QStringLiteral("revenueChartCard"));
    outer->addWidget(card);
    addCardHeader(column, QStringLiteral("Gelir Kaynakları"),
                  QStringLiteral("Kanal bazında satış ve gelir performansı"));
    stack_ = new QStackedWidget(card);
    stack_->addWidget(makeCardEmptyState(
        QStringLiteral("bar_chart"), QStringLiteral("Henüz gelir kaydı yok"),
        QStringLiteral("Grafiği görmek için satış, hibe veya yatırım geliri ekleyin"), stack_));
    auto* content = new QWidget(stack_);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    chart_ = bareChart();
    axisY_ = new QValueAxis(chart_);
    // Y labels are hidden and ticks are dynamic, anchored at 0, so grid lines fall on whole
    // multiples of the interval set in setSlices.
    axisY_->setLabelsVisible(false);
    axisY_->setLineVisible(false);
    axisY_->setTickType(QValueAxis::TicksDynamic);
    axisY_->setTickAnchor(0);
    axisY_->setGridLineColor(colors::color(colors::fieldFill));
    axisY_->setMinorGridLineVisible(false);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    view_ = chartView(chart_, content);
    col->addWidget(view_);
    // Bar width is a fraction of each category's width, so it is recomputed whenever the plot area
    // resizes.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { fitBarWidth(); });
    legendBox_ = new QWidget(content);
    legend_ = new QVBoxLayout(legendBox_);
    legend_->setContentsMargins(0, 0, 0, 0);
    legend_->setSpacing(8);
    col->addWidget(legendBox_);
    col->addStretch(1);
    stack_->addWidget(content);
    column->addWidget(stack_, 1);
}

bool RevenueBarsCard::isEmptyShown() const { return stack_->currentIndex() == 0; }

void RevenueBarsCard::setSlices(const QList<RevenueSourceSlice>& slices, const QString& currencyCode) {
    slices_ = slices;
    currency_ = currencyCode;
    // The x axis is deleted and recreated for the new names, while the y axis object is reused.
    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes(Qt::Horizontal)) {
        chart_->removeAxis(a);
        delete a;
    }
    clearLayout(legend_);
    if (slices.isEmpty()) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    // One set per bar (zero elsewhere) gives each bar its source's colour.
    auto* series = new QStackedBarSeries(chart_);
    QStringList names;
    double top = 0;
    for (int i = 0; i < slices.size(); ++i) {
        const auto& s = slices.at(i);
        auto* set = new QBarSet(s.source.id, series);
        // With three sources, set 0 is [a, 0, 0], set 1 is [0, b, 0] and set 2 is [0, 0, c]. Each
        // column therefore stacks a single non-zero bar in its own colour.
        for (int j = 0; j < slices.size(); ++j) *set << (j == i ? s.amount : 0.0);
        set->setColor(colors::argb(s.source.color));
        set->setBorderColor(colors::argb(s.source.color));
        series->append(set);
        QString name = s.source.id.toUpper();
        while (names.contains(name)) name += QChar(0x200B); // categories must differ
        names << name;
        top = std::max(top, s.amount);
    }
    chart_->addSeries(series);
    auto* axisX = new QBarCategoryAxis(chart_);
    axisX->append(names);
    axisX->setGridLineVisible(false);
    axisX->setLineVisible(false);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    axisX->setLabelsFont(f);
    axisX->setLabelsColor(colors::color(colors::textSecondary));
    chart_->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    series->attachAxis(axisY_);
    // Leaves 15 percent headroom above the tallest bar; a top of 40000 gives an axis maximum of
    // 46000.
    const double axisMax = top * 1.15;
    axisY_->setRange(0, axisMax);
    axisY_->setTickInterval(dashboard::gridLineStep(axisMax));
    // With one non-zero set per column, the hovered category index is also the slice index that
    // tooltipFor expects.
    connect(series, &QStackedBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        if (status) QToolTip::showText(QCursor::pos(), tooltipFor(index), view_);
        else QToolTip::hideText();
    });
    fitBarWidth();

    const auto money = AppFormatters::currency(currencyCode, 2);
    for (int i = 0; i < std::min<int>(kLegendLines, slices.size()); ++i) {
        const auto& s = slices.at(i);
        legend_->addWidget(legendLine(colors::argb(s.source.color), dashboardSourceLabelTr(s.source.id),
                                      money.format(s.amount), s.percent, "success", legendBox_));
    }
}

void RevenueBarsCard::fitBarWidth() {
    const auto series = chart_->series();
    if (series.isEmpty() || slices_.isEmpty()) return;
    // Caps bars near 22 pixels wide. A 440-pixel plot with 4 sources gives 110 per bar and a width
    // fraction of 0.2, that is 22 px. A 60-pixel plot with 3 sources would need 1.1, so the
    // fraction is held at 0.9, or 18 px.
    const double perBar = chart_->plotArea().width() / slices_.size();
    if (perBar <= 0) return;
    // setSlices adds only one series, a QStackedBarSeries, which is why the first series is cast
    // to that type.
    static_cast<QStackedBarSeries*>(series.first())->setBarWidth(std::min(0.9, 22.0 / perBar));
}

QStringList RevenueBarsCard::categories() const {
    const auto axes = chart_->axes(Qt::Horizontal);
    if (axes.isEmpty()) return {};
    QStringList out;
    // Zero-width spaces added to keep names apart are removed, so callers see the plain upper-case
    // ids.
    for (QString c : static_cast<QBarCategoryAxis*>(axes.first())->categories())
        out << c.remove(QChar(0x200B));
    return out;
}

QStringList RevenueBarsCard::legendLines() const { return legendTexts(legend_); }

QString RevenueBarsCard::tooltipFor(int index) const {
    // An index outside the slices gives an empty tooltip; otherwise the translated source name
    // sits above its amount.
    if (index < 0 || index >= slices_.size()) return {};
    const auto& s = slices_.at(index);
    return dashboardSourceLabelTr(s.source.id) + QLatin1Char('\n') +
           AppFormatters::currency(currency_, 2).format(s.amount);
}

// ---- Both ---------------------------------------------------------------------------

DashboardChartsCard::DashboardChartsCard(DashboardState& dashboard, std::function<QString()> currency,
                                         QWidget* parent)
    : QWidget(parent), dashboard_(dashboard), currency_(std::move(currency)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    row_ = new ResponsiveRow(1000, this);
    expenses_ = new ExpenseDonutCard(row_);
    revenues_ = new RevenueBarsCard(row_);
    row_->addWidget(expenses_, 1);
    row_->addWidget(revenues_, 1);
    col->addWidget(row_);
    // Each observable refreshes only its own card, so a change to expenses leaves the bar chart
    // untouched.
    connect(&dashboard_.categoryExpenses, &state::Observable::changed, this,
            [this] { expenses_->setSlices(dashboard_.categoryExpenses.peek(), currency_()); });
    connect(&dashboard_.revenueSources, &state::Observable::changed, this,
            [this] { revenues_->setSlices(dashboard_.revenueSources.peek(), currency_()); });
    refresh();
}

void DashboardChartsCard::refresh() {
    // Used at construction to fill both cards before any change arrives.
    expenses_->setSlices(dashboard_.categoryExpenses.peek(), currency_());
    revenues_->setSlices(dashboard_.revenueSources.peek(), currency_());
}

} // namespace nv
