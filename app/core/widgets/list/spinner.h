#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace nv {

// An indeterminate progress ring in the accent colour. It turns only while visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 28, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    int angle_ = 0;
    QTimer* timer_;
};

} // namespace nv
