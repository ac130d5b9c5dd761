/*
 * Fills the dashboard's four key-figure cards from one StudioFinancialMetrics value and lays them
 * out by the widget's width. Each KpiCard builds its icon tile, badge, title and two elided labels
 * once, and setMetrics then rewrites text, badges and icon colours card by card with a two-decimal
 * currency formatter for the given code. DashboardKpiCards moves the cards in its grid only when a
 * resize crosses a column threshold, since place() returns early when the column count is
 * unchanged. formatRunwayTr and healthBadgeTr supply the runway card's Turkish wording.
 */
#include "dashboard_kpi_cards.h"

#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace nv {

QString formatRunwayTr(const StudioFinancialMetrics& m) {
    if (m.currentBalance <= 0) return QStringLiteral("Nakit tükendi");
    if (std::isinf(m.runwayMonths)) return QStringLiteral("Süresiz (Kendi kendini çeviriyor)");
    if (m.runwayMonths >= 60) return QStringLiteral("5 yıldan fazla");
    const QString months = AppFormatters::formatNumber(m.runwayMonths, 1) + QStringLiteral(" ay");
    if (m.runwayMonths < 12) return months;
    return months + QStringLiteral(" (yaklaşık ") + AppFormatters::formatNumber(m.runwayMonths / 12, 1) +
           QStringLiteral(" yıl)");
}

QString healthBadgeTr(FinancialHealthStatus status) {
    switch (status) {
    case FinancialHealthStatus::selfSustaining: return QStringLiteral("Kendi Kendini Çeviriyor");
    case FinancialHealthStatus::comfortable: return QStringLiteral("Çok Rahat");
    case FinancialHealthStatus::healthy: return QStringLiteral("Güvenli");
    case FinancialHealthStatus::caution: return QStringLiteral("Dikkat Edilmeli");
    case FinancialHealthStatus::warning: return QStringLiteral("Kritik Eşik");
    case FinancialHealthStatus::critical: return QStringLiteral("Acil Durum");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty badge.
    return {};
}

KpiCard::KpiCard(const QString& title, const QString& icon, const QColor& iconColor, QWidget* parent)
    : QFrame(parent) {
    setProperty("card", true);
    setObjectName(QStringLiteral("kpiCard"));
    setMinimumHeight(150);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    icon_ = new IconTile(icon, iconColor, 42, 22, this);
    top->addWidget(icon_);
    top->addStretch(1);
    badge_ = new Badge(QString(), iconColor, this);
    top->addWidget(badge_, 0, Qt::AlignTop);
    col->addLayout(top);
    col->addSpacing(6);
    title_ = styledLabel(title, "caption", this);
    title_->setObjectName(QStringLiteral("kpiTitle"));
    col->addWidget(title_);
    value_ = new ElideLabel(QString(), this);
    value_->setProperty("textStyle", "figure");
    value_->setObjectName(QStringLiteral("kpiValue"));
    // A long figure ("17,0 ay (yaklaşık 1,4 yıl)", seven-digit balances) in a narrow
    // card is drawn smaller before it is cut.
    value_->setShrinkToPixelSize(17);
    col->addWidget(value_);
    subtitle_ = new ElideLabel(QString(), this);
    subtitle_->setProperty("textStyle", "caption");
    subtitle_->setObjectName(QStringLiteral("kpiSubtitle"));
    col->addWidget(subtitle_);
}

// Keeps the tile's current icon name and changes only its colour.
void KpiCard::setIconColor(const QColor& color) { icon_->setIcon(icon_->iconName(), color); }
void KpiCard::setValue(const QString& value) {
    // The tooltip repeats the value so the full text can still be read when the label cuts it with
    // an ellipsis.
    value_->setText(value);
    value_->setToolTip(value);
}
void KpiCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setToolTip(subtitle);
}
void KpiCard::setBadge(const QString& text, const QColor& color, const QString& icon) {
    badge_->setText(text);
    badge_->setColor(color);
    badge_->setIcon(icon);
    // Asks the layout to measure the badge again, because new text or a new icon can change its
    // width.
    badge_->updateGeometry();
}
QString KpiCard::title() const { return title_->text(); }
QString KpiCard::value() const { return value_->text(); }
QString KpiCard::subtitle() const { return subtitle_->text(); }
QString KpiCard::badgeText() const { return badge_->text(); }
QColor KpiCard::badgeColor() const { return badge_->color(); }
QColor KpiCard::iconColor() const { return icon_->color(); }

// grid_ is built in the initializer so place() can use it, and columns_ starts at 0, so the first
// place() call always lays the cards out.
DashboardKpiCards::DashboardKpiCards(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(16);
    const QColor indigo = colors::color(colors::accent);
    cards_[0] =
        new KpiCard(QStringLiteral("Kasa Bakiyesi"), QStringLiteral("account_balance_wallet"), indigo, this);
    cards_[1] = new KpiCard(QStringLiteral("Aylık Gider"), QStringLiteral("local_fire_department"),
                            colors::color(colors::danger), this);
    cards_[2] =
        new KpiCard(QStringLiteral("Tahmini Nakit Ömrü"), QStringLiteral("hourglass_bottom"), indigo, this);
    cards_[3] =
        new KpiCard(QStringLiteral("Aylık Net Nakit Akışı"), QStringLiteral("swap_vert"), indigo, this);
    // Uses the width the widget has before it is shown; resizeEvent places the cards again once
    // the real size is known.
    place(columnsFor(width()));
}

// For example, 1000 px gives 2 columns, 899 px gives 1 and 1200 px gives 4.
int DashboardKpiCards::columnsFor(int width) {
    if (width >= 1200) return 4;
    if (width >= 900) return 2;
    return 1;
}

// Returning early keeps resizes within one band from removing and re-adding widgets.
void DashboardKpiCards::place(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    for (KpiCard* c : cards_) grid_->removeWidget(c);
    // Cards go row by row: with 2 columns card i lands at row i / 2, column i % 2, so cards 0 and
    // 1 fill the top row and 2 and 3 the second.
    for (int i = 0; i < 4; ++i) grid_->addWidget(cards_[i], i / columns, i % columns);
    // Columns past the current count get stretch 0, so a stretch left from a wider layout does not
    // keep empty space.
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void DashboardKpiCards::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Reads the width from the event's new size.
    place(columnsFor(e->size().width()));
}

void DashboardKpiCards::setMetrics(const StudioFinancialMetrics& m, const QString& currencyCode,
                                   bool includeSalaries) {
    const auto money = AppFormatters::currency(currencyCode, 2);
    const QColor green = colors::color(colors::success);
    const QColor red = colors::color(colors::danger);
    const QColor indigo = colors::color(colors::accent);

    KpiCard* balance = cards_[0];
    balance->setValue(money.format(m.currentBalance));
    balance->setSubtitle(QStringLiteral("Açılış sermayesi: ") + money.format(m.startingBalance));
    // A balance of exactly zero still counts as in surplus.
    if (m.currentBalance >= 0) balance->setBadge(QStringLiteral("Artıda"), green);
    else balance->setBadge(QStringLiteral("Nakit Açığı"), red);

    KpiCard* burn = cards_[1];
    burn->setValue(money.format(m.monthlyBurn) + QStringLiteral(" / ay"));
    burn->setSubtitle(QStringLiteral("Abonelikler: ") + money.format(m.monthlySubscriptionCost) +
                      QStringLiteral(" / ay"));
    // The badge only reports the flag; the burn figure itself is taken from the metrics as given.
    if (includeSalaries) burn->setBadge(QStringLiteral("Maaşlar Dahil"), green);
    else burn->setBadge(QStringLiteral("Maaşlar Hariç"), indigo);

    KpiCard* runway = cards_[2];
    // The runway icon and badge share the colour of the health status.
    const QColor accent = colors::argb(financialHealthColor(m.healthStatus));
    runway->setIconColor(accent);
    runway->setValue(formatRunwayTr(m));
    // The subtitle follows the sign of the net cash flow, not the runway value.
    runway->setSubtitle(m.netMonthlyCashFlow >= 0 ? QStringLiteral("Gelirler stüdyo giderlerini karşılıyor")
                                                  : QStringLiteral("Mevcut paranın yeteceği tahmini süre"));
    runway->setBadge(healthBadgeTr(m.healthStatus), accent);

    KpiCard* flow = cards_[3];
    // A net flow of zero counts as positive and is shown with a leading "+"; the negative branch
    // adds no sign of its own.
    if (m.netMonthlyCashFlow >= 0) {
        flow->setValue(QStringLiteral("+") + money.format(m.netMonthlyCashFlow));
        flow->setBadge(QStringLiteral("Kasa Artıda"), green, QStringLiteral("trending_up"));
        flow->setIconColor(green);
    } else {
        flow->setValue(money.format(m.netMonthlyCashFlow));
        flow->setBadge(QStringLiteral("Nakit Çıkışı"), colors::color(colors::warning),
                       QStringLiteral("trending_down"));
        flow->setIconColor(colors::color(colors::warning));
    }
    flow->setSubtitle(QStringLiteral("Aylık gelir ve gider farkı"));
}

} // namespace nv
