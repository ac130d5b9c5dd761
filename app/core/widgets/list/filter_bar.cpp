/*
 * Provides the list filter controls. PeriodSelector is a combo of fixed periods whose static range
 * and contains turn a period into inclusive first and last days. FilterBar stacks a row (search,
 * selectors, a trailing layout), a second row and an optional chip strip in one column. On every
 * resize it compares its width with the one-row need. arrange then moves the selectors and the
 * trailing layout between the two rows, while minimumSizeHint always reports the narrower two-row
 * need.
 */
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
    // activated fires only on user choice, so setPeriod never emits periodChanged.
    connect(this, &QComboBox::activated, this, [this] { emit periodChanged(period()); });
}

void PeriodSelector::setPeriod(Period period) {
    const QSignalBlocker block(this);
    // An unknown period gives index -1, leaving no item selected.
    setCurrentIndex(findData(int(period)));
}

std::pair<QDate, QDate> PeriodSelector::range(Period period, QDate today) {
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    // Both dates null: no bound on either end.
    case Period::All: return {};
    case Period::ThisMonth: return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case Period::LastMonth: return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    // Starts two months before this month's first day and ends this month, so the current month is
    // one of the three.
    case Period::Last3Months: return {monthStart.addMonths(-2), monthStart.addMonths(1).addDays(-1)};
    case Period::ThisYear: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    }
    return {};
}

bool PeriodSelector::contains(Period period, QDate day, QDate today) {
    const auto [first, last] = range(period, today);
    // With a bounded end, an invalid day is excluded; with All, every day, even an invalid one,
    // passes.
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
    // A nested layout, so all trailing actions move between rows as one item.
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    row_->addLayout(trailing_);
    column_->addLayout(row_);
    second_ = new QHBoxLayout;
    second_->setSpacing(10);
    column_->addLayout(second_);
}

namespace {

constexpr int kSpacing = 10;

// The least width a layout gives `w` (its minimum, or its size hint when it may not shrink).
int leastWidth(const QWidget* w) {
    // For example, a Fixed widget with a minimum hint of 80 and a hint of 120 needs 120, while a
    // shrinkable one needs 80, unless minimumWidth is larger.
    if (w->isHidden()) return 0;
    const bool shrinks = w->sizePolicy().horizontalPolicy() & QSizePolicy::ShrinkFlag;
    const int hinted =
        shrinks ? w->minimumSizeHint().width() : qMax(w->sizeHint().width(), w->minimumSizeHint().width());
    return qMax(hinted, w->minimumWidth());
}

int leastWidth(const QLayout* layout) {
    int sum = 0;
    int shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget* w = layout->itemAt(i)->widget();
        // Items that are not widgets (spacers, nested layouts) count nothing.
        if (!w || w->isHidden()) continue;
        sum += leastWidth(w);
        ++shown;
    }
    return sum + qMax(0, shown - 1) * layout->spacing();
}

} // namespace

int FilterBar::secondRowWidth() const {
    int sum = 0;
    int shown = 0;
    for (const QWidget* s : selectors_) {
        if (s->isHidden()) continue;
        sum += leastWidth(s);
        ++shown;
    }
    const int trailing = leastWidth(trailing_);
    // The trailing group counts as one item for spacing. For example, selectors of 100 and 120
    // with trailing 90 give 310 + 2 × 10 = 330.
    if (trailing > 0) ++shown;
    return sum + trailing + qMax(0, shown - 1) * kSpacing;
}

int FilterBar::singleRowWidth() const {
    const int rest = secondRowWidth();
    // Without selectors or actions, the search box alone is the one-row need.
    return leastWidth(search_) + (rest > 0 ? kSpacing + rest : 0);
}

QSize FilterBar::minimumSizeHint() const {
    // Always the two-row arrangement's width, so that the page may hand the bar less than
    // one row needs (it then wraps) and never widens past the window for it.
    QSize s = QWidget::minimumSizeHint();
    s.setWidth(qMax(leastWidth(search_), secondRowWidth()));
    return s;
}

void FilterBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    arrange(width() >= singleRowWidth());
}

void FilterBar::arrange(bool singleRow) {
    // Returns early when the arrangement is unchanged, so ordinary resizes leave the layouts
    // alone.
    if (singleRow == singleRow_) return;
    singleRow_ = singleRow;
    QHBoxLayout* from = singleRow ? second_ : row_;
    QHBoxLayout* to = singleRow ? row_ : second_;
    from->removeItem(trailing_);
    // removeItem only detaches the item; clearing the parent lets addLayout adopt trailing_ again.
    trailing_->setParent(nullptr);
    for (QWidget* s : std::as_const(selectors_)) {
        from->removeWidget(s);
        // One row: each drop-down at its own width; a line of their own: they share it.
        to->addWidget(s, singleRow ? 0 : 1);
    }
    to->addLayout(trailing_);
    // Moving items changes the bar's height and minimum, so the parent layout must re-query it.
    updateGeometry();
}

void FilterBar::setSearchPlaceholder(const QString& text) { search_->setPlaceholderText(text); }

void FilterBar::setSearchText(const QString& text) {
    // Skipping equal text avoids resetting the cursor and selection while the user types.
    if (search_->text() == text) return;
    const QSignalBlocker block(search_);
    search_->setText(text);
}

void FilterBar::addSelector(QWidget* selector) {
    selector->setParent(this);
    selectors_ << selector;
    QHBoxLayout* row = singleRow_ ? row_ : second_;
    // Inserted before trailing_ so actions stay last, with the stretch factor of the current
    // arrangement.
    row->insertWidget(row->indexOf(trailing_), selector, singleRow_ ? 0 : 1);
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
    // Added after both rows, so the strip stays at the bottom in either arrangement.
    column_->addWidget(strip);
    return strip;
}

} // namespace nv
