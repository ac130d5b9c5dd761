#pragma once

#include <QPushButton>

class QTimer;

namespace nv {

// A push button that can show a small spinner instead of its text while busy
// (and is disabled meanwhile).
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    explicit SpinnerButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool busy_ = false;
    int angle_ = 0;
    QTimer* timer_;
};

} // namespace nv
