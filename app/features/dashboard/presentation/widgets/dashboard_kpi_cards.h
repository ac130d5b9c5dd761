#pragma once

#include "features/finance/domain/financial_metrics.h"

#include <QColor>
#include <QFrame>

class QGridLayout;
class QLabel;

namespace nv {

class Badge;
class ElideLabel;
class IconTile;

// The runway as the key-figure card words it: "Nakit tükendi", "Süresiz (Kendi kendini
// çeviriyor)", "5 yıldan fazla", "7,5 ay" or "15,5 ay (yaklaşık 1,3 yıl)".
QString formatRunwayTr(const StudioFinancialMetrics& metrics);
// The badge of a health status on the runway card ("Güvenli", "Acil Durum", …).
QString healthBadgeTr(FinancialHealthStatus status);

// One key figure: an icon in a tinted square, a badge, a title, a one-line value and a
// one-line subtitle (both cut with an ellipsis).
class KpiCard : public QFrame {
    Q_OBJECT
public:
    KpiCard(const QString& title, const QString& icon, const QColor& iconColor, QWidget* parent = nullptr);

    void setIconColor(const QColor& color);
    void setValue(const QString& value);
    void setSubtitle(const QString& subtitle);
    void setBadge(const QString& text, const QColor& color, const QString& icon = {});

    QString title() const;
    QString value() const;
    QString subtitle() const;
    QString badgeText() const;
    QColor badgeColor() const;
    QColor iconColor() const;

private:
    IconTile* icon_;
    Badge* badge_;
    QLabel* title_;
    ElideLabel* value_;
    ElideLabel* subtitle_;
};

// The four key-figure cards: balance, monthly burn, runway, net monthly cash flow. From
// 1200 px of width in one row, from 900 px in two rows of two, narrower in one column.
class DashboardKpiCards : public QWidget {
    Q_OBJECT
public:
    explicit DashboardKpiCards(QWidget* parent = nullptr);

    void setMetrics(const StudioFinancialMetrics& metrics, const QString& currencyCode, bool includeSalaries);

    KpiCard* balanceCard() const { return cards_[0]; }
    KpiCard* burnCard() const { return cards_[1]; }
    KpiCard* runwayCard() const { return cards_[2]; }
    KpiCard* cashFlowCard() const { return cards_[3]; }
    int columns() const { return columns_; }
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place(int columns);

    KpiCard* cards_[4];
    QGridLayout* grid_;
    int columns_ = 0;
};

} // namespace nv
