#include "spinner_button.h"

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
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void SpinnerButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    setEnabled(!busy);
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
    const int d = qMin(20, height() - 16);
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    p.setPen(QPen(QColor(255, 255, 255), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

} // namespace nv
