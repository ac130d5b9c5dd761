#pragma once

#include "features/dashboard/domain/dashboard_lists.h"

#include <QWidget>

#include <functional>

class QChart;
class QChartView;
class QLabel;
class QPieSeries;
class QStackedBarSeries;
class QStackedWidget;
class QValueAxis;
class QVBoxLayout;

namespace nv {

class DashboardState;
class ResponsiveRow;

// "Gider Dağılımı": a donut of the expense categories with a legend of the five largest.
// Hovering a section selects it; the hole shows the selection or the slice count.
class ExpenseDonutCard : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseDonutCard(QWidget* parent = nullptr);
    void setSlices(const QList<CategoryExpenseSlice>& slices, const QString& currencyCode);

    bool isEmptyShown() const;
    QPieSeries* series() const { return series_; }
    // Selects a section (-1: none), as a hover does.
    void select(int index);
    int selected() const { return selected_; }
    QString centreValue() const;
    QString centreCaption() const;
    QStringList legendLines() const;   // "label amount (%x,x)" per legend line
    QStringList sectionLabels() const; // the text inside each section ("" when hidden)

private:
    void updateCentre();

    QStackedWidget* stack_;
    QChartView* view_;
    QPieSeries* series_;
    QLabel* centreValue_;
    QLabel* centreCaption_;
    QVBoxLayout* legend_;
    QWidget* legendBox_;
    QList<CategoryExpenseSlice> slices_;
    int selected_ = -1;
};

// "Gelir Kaynakları": one bar per revenue source, a tooltip per bar and a legend.
class RevenueBarsCard : public QWidget {
    Q_OBJECT
public:
    explicit RevenueBarsCard(QWidget* parent = nullptr);
    void setSlices(const QList<RevenueSourceSlice>& slices, const QString& currencyCode);

    bool isEmptyShown() const;
    QValueAxis* valueAxis() const { return axisY_; }
    QStringList categories() const;
    QStringList legendLines() const;
    // The tooltip text of bar `index`: the source's label, a line break and the amount.
    QString tooltipFor(int index) const;

private:
    void fitBarWidth();

    QStackedWidget* stack_;
    QChartView* view_;
    QChart* chart_;
    QValueAxis* axisY_;
    QVBoxLayout* legend_;
    QWidget* legendBox_;
    QList<RevenueSourceSlice> slices_;
    QString currency_;
};

// The two chart cards, side by side from 1000 px, otherwise stacked; they follow the
// dashboard's lists and the studio's currency.
class DashboardChartsCard : public QWidget {
    Q_OBJECT
public:
    DashboardChartsCard(DashboardState& dashboard, std::function<QString()> currency,
                        QWidget* parent = nullptr);
    void refresh();

    ExpenseDonutCard* expenses() const { return expenses_; }
    RevenueBarsCard* revenues() const { return revenues_; }
    ResponsiveRow* row() const { return row_; }

private:
    DashboardState& dashboard_;
    std::function<QString()> currency_;
    ResponsiveRow* row_;
    ExpenseDonutCard* expenses_;
    RevenueBarsCard* revenues_;
};

} // namespace nv
