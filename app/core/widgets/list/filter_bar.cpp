#include "filter_bar.h"

#include "chips.h"
#include "core/config/app_colors.h"
#include "core/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nv {

PeriodSelector::PeriodSelector(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("periodSelector"));
    addItem(materialIcon(QStringLiteral("date_range"), colors::color(colors::textSecondary), 18),
            QStringLiteral("Tüm Zamanlar"), int(Period::All));
    addItem(QStringLiteral("Bu Ay"), int(Period::ThisMonth));
    addItem(QStringLiteral("Geçen Ay"), int(Period::LastMonth));
    addItem(QStringLiteral("Son 3 Ay"), int(Period::Last3Months));
    addItem(QStringLiteral("Bu Yıl"), int(Period::ThisYear));
    connect(this, &QComboBox::activated, this, [this] { emit periodChanged(period()); });
}

void PeriodSelector::setPeriod(Period period) {
    const QSignalBlocker block(this);
    setCurrentIndex(findData(int(period)));
}

std::pair<QDate, QDate> PeriodSelector::range(Period period, QDate today) {
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    case Period::All: return {};
    case Period::ThisMonth: return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case Period::LastMonth: return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case Period::Last3Months: return {monthStart.addMonths(-2), monthStart.addMonths(1).addDays(-1)};
    case Period::ThisYear: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    }
    return {};
}

bool PeriodSelector::contains(Period period, QDate day, QDate today) {
    const auto [first, last] = range(period, today);
    if (first.isValid() && (!day.isValid() || day < first)) return false;
    if (last.isValid() && (!day.isValid() || day > last)) return false;
    return true;
}

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    row_ = new QHBoxLayout;
    row_->setSpacing(10);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("filterSearch"));
    search_->setClearButtonEnabled(true);
    search_->addAction(materialIcon(QStringLiteral("search"), colors::color(colors::textSecondary), 18),
                       QLineEdit::LeadingPosition);
    search_->setMinimumWidth(220);
    connect(search_, &QLineEdit::textChanged, this, &FilterBar::searchChanged);
    row_->addWidget(search_, 1);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    row_->addLayout(trailing_);
    column_->addLayout(row_);
}

void FilterBar::setSearchPlaceholder(const QString& text) { search_->setPlaceholderText(text); }

void FilterBar::setSearchText(const QString& text) {
    if (search_->text() == text) return;
    const QSignalBlocker block(search_);
    search_->setText(text);
}

void FilterBar::addSelector(QWidget* selector) {
    selector->setParent(this);
    row_->insertWidget(row_->indexOf(trailing_), selector);
}

PeriodSelector* FilterBar::addPeriodSelector() {
    auto* p = new PeriodSelector(this);
    addSelector(p);
    return p;
}

void FilterBar::addTrailing(QWidget* widget) {
    widget->setParent(this);
    trailing_->addWidget(widget);
}

ChipStrip* FilterBar::addChipStrip(const QString& allText) {
    auto* strip = new ChipStrip(allText, this);
    column_->addWidget(strip);
    return strip;
}

} // namespace nv
