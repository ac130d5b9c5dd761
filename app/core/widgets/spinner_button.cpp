/*
 * Shows a turning arc in place of a push button's label while busy. setBusy disables the button,
 * sets a "busy" style role and starts a 40 ms timer. Each tick advances angle_ by 30 degrees and
 * repaints. When idle, paintEvent draws the normal button. When busy, it draws the styled button
 * without text or icon and adds the arc.
 */
#include "spinner_button.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

namespace nv {

SpinnerButton::SpinnerButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), timer_(new QTimer(this)) {
    setCursor(Qt::PointingHandCursor);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 30 degrees per 40 ms tick makes a full turn every 12 ticks, that is 480 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void SpinnerButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    setEnabled(!busy);
    AppTheme::setRole(this, "busy", busy); // keeps its colours while it turns
    if (busy) timer_->start();
    else timer_->stop();
    update();
}

void SpinnerButton::paintEvent(QPaintEvent* e) {
    if (!busy_) {
        QPushButton::paintEvent(e);
        return;
    }
    // The button without its text, and a turning arc in its place.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    p.setRenderHint(QPainter::Antialiasing);
    // The arc is 20 pixels across, or smaller in buttons under 36 pixels tall: a height of 30
    // gives 14.
    const int d = qMin(20, height() - 16);
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // White on filled buttons, the accent on light ones.
    const QString variant = property("variant").toString();
    const bool light = variant == u"outline" || variant == u"text" || variant == u"link";
    p.setPen(QPen(colors::color(light ? colors::accent : colors::white), 2.2, Qt::SolidLine, Qt::RoundCap));
    // QPainter angles are in sixteenths of a degree. Negating angle_ makes the arc start further
    // clockwise on each tick, and the arc covers 270 of the 360 degrees.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

} // namespace nv
