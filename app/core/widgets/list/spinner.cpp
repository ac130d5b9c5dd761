/*
 * Draws a progress ring that repaints every 40 ms while shown, advancing a 100° arc by 24° each
 * tick over a faint full circle in the same colour. showEvent starts the timer and hideEvent stops
 * it, so isSpinning reports visibility.
 */
#include "spinner.h"

#include "core/config/app_colors.h"

#include <QPainter>
#include <QTimer>

namespace nv {

Spinner::Spinner(int size, QWidget* parent)
    : QWidget(parent), color_(colors::color(colors::accent)), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Yükleniyor"));
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 24) % 360;
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

bool Spinner::isSpinning() const { return timer_->isActive(); }

void Spinner::showEvent(QShowEvent*) { timer_->start(); }
void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is a tenth of the width, at least 2 px; a 32 px spinner gets 3.2 px, and the
    // rectangle is inset by that so the stroke is not clipped.
    const qreal pen = qMax(2.0, width() / 10.0);
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = color_;
    track.setAlphaF(0.15);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; the negative start moves the arc clockwise as
    // angle_ grows.
    p.drawArc(r, -angle_ * 16, 100 * 16);
}

} // namespace nv
