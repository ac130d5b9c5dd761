/*
 * Provides small coloured list widgets and a scrolling filter strip. A Chip is a checkable button
 * whose icon colour follows its checked state and whose size hints reserve the extra width of its
 * bold label. Badge, ColorText and ColorDot paint themselves in a colour given at run time.
 * ChipStrip keeps its chips in a scroll area between two arrow buttons, holding the selection only
 * in `selected_`. After each change, refresh sets every chip's checked state from `selected_`.
 * Arrow presses animate the horizontal scroll bar, and a wheel filter on the viewport moves it
 * directly.
 */
#include "chips.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace nv {

// ---- Chip ---------------------------------------------------------------------------

Chip::Chip(const QString& text, const QString& icon, const QColor& iconColor, QWidget* parent)
    : QPushButton(text, parent), icon_(icon), iconColor_(iconColor) {
    setProperty("variant", "chip");
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    // The icon follows every check change; the call below draws the first icon, because
    // construction itself toggles nothing.
    connect(this, &QPushButton::toggled, this, &Chip::syncIcon);
    syncIcon();
}

void Chip::syncIcon() {
    // With no icon, setIcon is never called, so the button keeps whatever icon it has.
    if (icon_.isEmpty()) return;
    // A checked chip gets white; an unchecked one gets its own colour, or textSecondary when that
    // colour is invalid (the default).
    const QColor c = isChecked() ? colors::color(colors::white)
                                 : (iconColor_.isValid() ? iconColor_ : colors::color(colors::textSecondary));
    setIcon(materialIcon(icon_, c, 16));
}

int Chip::boldExtra() const {
    // The shown text: "&&" stands for one ampersand, a single "&" marks the shortcut.
    QString shown = text();
    // The `&&` pairs are parked as `\x01` before single `&` are removed, so for example "R&&D
    // &Tools" becomes "R\x01D Tools" and then "R&D Tools".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    QFont bold = font();
    bold.setWeight(QFont::Bold); // the theme's weight for a selected chip
    // Never negative, so a font already bold, or one whose bold is narrower, adds nothing.
    return qMax(0, QFontMetrics(bold).horizontalAdvance(shown) - fontMetrics().horizontalAdvance(shown));
}

// The style measures the label in the font of the unselected state; the selected state's
// bold label needs the difference on top (in both states, so selecting moves nothing).
QSize Chip::sizeHint() const { return QPushButton::sizeHint() + QSize(boldExtra(), 0); }

// The same extra keeps a layout from squeezing the chip below its bold width.
QSize Chip::minimumSizeHint() const { return QPushButton::minimumSizeHint() + QSize(boldExtra(), 0); }

// ---- Badge --------------------------------------------------------------------------

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    // Fixed, so a layout always gives the badge exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setColor(const QColor& color) {
    color_ = color;
    update();
}

void Badge::setIcon(const QString& icon) {
    icon_ = icon;
    // The icon changes the width by 17 pixels, so the layout must ask for a new size hint.
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    // 16 is the 8-pixel padding on each side used by paintEvent, and 17 is the 14-pixel icon box
    // plus a 3-pixel gap. For example, a 40-pixel text gives 56, or 73 with an icon.
    const int w = QFontMetrics(f).horizontalAdvance(text()) + 16 + (icon_.isEmpty() ? 0 : 17);
    return {w, 22};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = color_, line = color_;
    bg.setAlphaF(0.10);
    line.setAlphaF(0.30);
    p.setPen(QPen(line, 1));
    p.setBrush(bg);
    // Inset by half a pixel so the 1-pixel border falls on whole pixels inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QRect r = rect().adjusted(8, 0, -8, 0);
    if (!icon_.isEmpty()) {
        QFont icons(AppTheme::iconFamily());
        icons.setPixelSize(13);
        p.setFont(icons);
        p.setPen(color_);
        p.drawText(QRect(r.left(), 0, 14, height()), Qt::AlignCenter, icon_);
        r.setLeft(r.left() + 17);
    }
    // This must stay the same font as in sizeHint, or the measured width no longer fits the drawn
    // text.
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(color_);
    p.drawText(r, Qt::AlignCenter, text());
}

// ---- ColorText, ColorDot ---------------------------------------------------------------

ColorText::ColorText(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {}

void ColorText::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    QColor c = color_;
    // This paintEvent replaces QLabel's drawing, so the disabled look is made here by halving the
    // opacity.
    if (!isEnabled()) c.setAlphaF(0.5);
    p.setPen(c);
    p.drawText(contentsRect(), int(alignment()), text());
}

ColorDot::ColorDot(const QColor& color, int size, QWidget* parent) : QWidget(parent), color_(color) {
    // Equal fixed sides keep the ellipse a circle.
    setFixedSize(size, size);
}

void ColorDot::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

// ---- ChipStrip ----------------------------------------------------------------------

namespace {
// Compared against the distance from each end of the scroll range in updateArrows.
constexpr int kEdge = 4;   // pixels left before an arrow turns off
constexpr int kStep = 220; // one arrow press
// Milliseconds for one animated arrow scroll.
constexpr int kDuration = 250;

// The tip serves as both tooltip and accessible name.
QPushButton* arrow(const QString& icon, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(icon, parent);
    b->setProperty("variant", "ghost");
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

ChipStrip::ChipStrip(const QString& allText, QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("chipStrip"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    left_ = arrow(QStringLiteral("chevron_left"), QStringLiteral("Sola kaydır"), this);
    right_ = arrow(QStringLiteral("chevron_right"), QStringLiteral("Sağa kaydır"), this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden; scrolling goes only through the arrows, scrollBy and the wheel filter.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget stretches `row_` to the viewport when the chips are narrower, and the
    // trailing stretch takes up the rest.
    scroll_->setWidgetResizable(true);
    row_ = new QWidget(scroll_);
    row_->setObjectName(QStringLiteral("chipRow"));
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(2, 2, 2, 2);
    rowLayout_->setSpacing(8);
    // The stretch must stay the last item: addChip inserts before it at count() - 1.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    scroll_->setFixedHeight(42);
    // The wheel reaches the viewport, not this widget, so the filter is installed there.
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(left_);
    outer->addWidget(scroll_, 1);
    outer->addWidget(right_);

    // The "all" chip has an empty id, so an empty `selected_` checks it.
    all_ = addChip(QString(), allText);
    animation_->setDuration(kDuration);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scroll_->horizontalScrollBar()->setValue(v.toInt()); });
    QScrollBar* bar = scroll_->horizontalScrollBar();
    // The arrows are recomputed on each scroll and whenever the range changes, for example when
    // chips are added or the strip is resized.
    connect(bar, &QScrollBar::valueChanged, this, &ChipStrip::updateArrows);
    connect(bar, &QScrollBar::rangeChanged, this, &ChipStrip::updateArrows);
    connect(left_, &QPushButton::clicked, this, [this] { scrollBy(-kStep); });
    connect(right_, &QPushButton::clicked, this, [this] { scrollBy(kStep); });
    // Checks the "all" chip and sets the arrows before any chip or scroll has happened.
    refresh();
    updateArrows();
}

Chip* ChipStrip::addChip(const QString& id, const QString& text, const QString& icon,
                         const QColor& iconColor) {
    auto* chip = new Chip(text, icon, iconColor, row_);
    chip->setProperty("chipId", id);
    chip->setObjectName(id.isEmpty() ? QStringLiteral("chipAll") : QStringLiteral("chip_") + id);
    // clicked fires only on user presses. The click has already toggled the checkable chip, and
    // press then overwrites every check through refresh.
    connect(chip, &QPushButton::clicked, this, [this, chip] { press(chip); });
    rowLayout_->insertWidget(rowLayout_->count() - 1, chip);
    // A new chip whose id equals the current `selected_` comes out checked.
    refresh();
    return chip;
}

void ChipStrip::clearChips() {
    // Only the "all" chip survives, and `selected_` is kept, so a chip added later with that id
    // shows as checked again.
    for (Chip* c : chips())
        if (c != all_) delete c;
    refresh();
}

QList<Chip*> ChipStrip::chips() const { return row_->findChildren<Chip*>(Qt::FindDirectChildrenOnly); }

void ChipStrip::setSelected(const QString& id) {
    selected_ = id;
    refresh();
}

void ChipStrip::press(Chip* chip) {
    const QString id = chip->id();
    // A selected chip pressed again clears the filter; "all" always does.
    selected_ = id == selected_ ? QString() : id;
    refresh();
    // Emitted even when nothing changed, for example pressing "all" while "all" is already
    // selected emits an empty id again.
    emit selectionChanged(selected_);
}

void ChipStrip::refresh() {
    for (Chip* c : chips()) {
        // The blocker stops toggled from reaching syncIcon during setChecked, so the icon is
        // synced explicitly on the next line.
        const QSignalBlocker block(c);
        c->setChecked(c->id() == selected_);
        c->syncIcon();
    }
}

void ChipStrip::scrollBy(int dx) {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int from = bar->value();
    // Clamped to the range, for example a value of 100 with a maximum of 250 and a step of 220
    // ends at 250.
    const int to = qBound(bar->minimum(), from + dx, bar->maximum());
    // Stopping first makes a quick second press start from wherever the bar is now.
    animation_->stop();
    animation_->setStartValue(from);
    animation_->setEndValue(to);
    animation_->start();
}

void ChipStrip::updateArrows() {
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    // For example, a value 3 pixels above the minimum leaves the left arrow off, because 3 is not
    // more than kEdge.
    left_->setEnabled(bar->value() - bar->minimum() > kEdge);
    right_->setEnabled(bar->maximum() - bar->value() > kEdge);
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* e) {
    if (watched == scroll_->viewport() && e->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        const QPoint d = wheel->angleDelta();
        // The vertical delta is used when present, otherwise the horizontal one; subtracting it
        // makes wheel-down (a negative y) scroll right.
        const int delta = d.y() != 0 ? d.y() : d.x();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        bar->setValue(qBound(bar->minimum(), bar->value() - delta, bar->maximum()));
        // Consumed, so the scroll area does not also handle the wheel and it does not pass on to
        // the parents.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace nv
