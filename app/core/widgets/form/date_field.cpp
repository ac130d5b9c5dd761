/*
 * DateField is a push button that shows a date, or a placeholder when the date is null, and opens
 * a Qt::Popup frame holding a QCalendarWidget when clicked. refresh() is the one place that turns
 * date_, format_ and placeholder_ into the button text, the "empty" role and the clear button's
 * visibility, so each setter that affects them ends by calling it. A picked day goes through
 * pick(), which closes the popup, stores the date and emits dateChanged; the clear button does the
 * same with a null date. popup_ is a QPointer, so it reads null once the popup has deleted itself
 * on close.
 */
#include "date_field.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>

namespace nv {

DateField::DateField(QWidget* parent) : QPushButton(parent) {
    setProperty("dateField", true);
    setCursor(Qt::PointingHandCursor);
    setIcon(materialIcon(QStringLiteral("calendar_today"), colors::color(colors::textSecondary), 18));
    setIconSize(QSize(18, 18));
    connect(this, &QPushButton::clicked, this, [this] { openPicker(); });
    refresh();
}

void DateField::setRange(QDate first, QDate last) {
    // Only the picker is limited by the range: a date_ already outside the new bounds is kept and
    // shown as it is.
    first_ = first;
    last_ = last;
}

void DateField::setDate(QDate date) {
    date_ = date;
    refresh();
}

void DateField::setDisplayFormat(const QString& format) {
    format_ = format;
    refresh();
}

void DateField::setPlaceholder(const QString& text) {
    placeholder_ = text;
    refresh();
}

void DateField::setClearable(bool clearable) {
    if (clearable && !clear_) {
        // Built once: a second call with true finds clear_ set and only refreshes.
        clear_ = new QPushButton(QStringLiteral("close"), this);
        clear_->setObjectName(QStringLiteral("dateFieldClear"));
        clear_->setProperty("variant", "ghost");
        clear_->setToolTip(QStringLiteral("Tarihi kaldır"));
        clear_->setCursor(Qt::PointingHandCursor);
        clear_->setFixedSize(26, 26);
        // setDate({}) first switches the text to the placeholder and hides this button, then the
        // null date is emitted as a user change.
        connect(clear_, &QPushButton::clicked, this, [this] {
            setDate({});
            emit dateChanged({});
        });
        // The layout sits on the field itself, so the stretch pushes the clear button to the right
        // edge, 8 px in.
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 8, 0);
        row->addStretch(1);
        row->addWidget(clear_, 0, Qt::AlignVCenter);
    } else if (!clearable && clear_) {
        delete clear_;
        clear_ = nullptr;
    }
    refresh();
}

// A null date comes back unchanged, and a null bound leaves that end open; e.g. 1999-05-01 with
// first 2000-01-01 answers 2000-01-01.
QDate DateField::clampInto(QDate date, QDate first, QDate last) {
    if (!date.isValid()) return date;
    if (first.isValid() && date < first) return first;
    if (last.isValid() && date > last) return last;
    return date;
}

QDate DateField::pickerInitialDate() const {
    // The stored date comes first, then the default date, then today.
    const QDate start =
        date_.isValid() ? date_ : (defaultDate_.isValid() ? defaultDate_ : QDate::currentDate());
    return clampInto(start, first_, last_);
}

void DateField::refresh() {
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const bool empty = !date_.isValid();
    // With the default format "dd.MM.yyyy", 5 March 2024 reads "05.03.2024".
    setText(empty ? placeholder_ : turkish.toString(date_, format_));
    AppTheme::setRole(this, "empty", empty);
    // The clear button shows only while a date is set.
    if (clear_) clear_->setVisible(!empty);
}

QCalendarWidget* DateField::picker() const {
    // Null while no popup is open; otherwise the calendar is found as the popup's child.
    return popup_ ? popup_->findChild<QCalendarWidget*>() : nullptr;
}

QCalendarWidget* DateField::openPicker() {
    // One popup at a time: an open one is closed, and so deleted, before the new one is built.
    if (popup_) popup_->close();
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("datePickerPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setProperty("card", true);
    popup_ = popup;
    auto* col = new QVBoxLayout(popup);
    col->setContentsMargins(8, 8, 8, 8);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setProperty("accent", pickerTone_);
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range first, then the (clamped) start: a selection outside the range is ignored.
    calendar->setDateRange(first_, last_);
    calendar->setSelectedDate(pickerInitialDate());
    calendar->setCurrentPage(pickerInitialDate().year(), pickerInitialDate().month());
    col->addWidget(calendar);
    // clicked covers the mouse, activated covers Enter or a double-click; both end in pick().
    connect(calendar, &QCalendarWidget::clicked, this, &DateField::pick);
    connect(calendar, &QCalendarWidget::activated, this, &DateField::pick);
    popup->adjustSize();
    // 4 px below the box. If the popup's bottom would pass the screen's available bottom, it flips
    // to 4 px above the box; e.g. bottom 1000, box bottom 900, popup 300 high gives 1204, so it
    // moves above. It is also shifted left so its right edge stays on screen.
    QPoint at = mapToGlobal(QPoint(0, height() + 4));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (at.y() + popup->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height() - 4);
        at.setX(qMin(at.x(), avail.right() - popup->width()));
    }
    popup->move(at);
    popup->show();
    // The calendar takes focus so the arrow keys move the selection right away.
    calendar->setFocus(Qt::PopupFocusReason);
    return calendar;
}

void DateField::pick(QDate date) {
    if (popup_) popup_->close();
    // The popup is closed even for an invalid date, which then changes nothing.
    if (!date.isValid()) return;
    setDate(date);
    emit dateChanged(date);
    // Focus returns to the box once the popup is gone.
    setFocus(Qt::PopupFocusReason);
}

} // namespace nv
