#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

class QHBoxLayout;
class QVBoxLayout;

namespace nv {

// A one-line label that cuts its text with an ellipsis instead of growing; text()
// keeps the whole text.
class ElideLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElideLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;
    // Before cutting, the text is drawn smaller, down to `pixelSize` (0: never smaller).
    void setShrinkToPixelSize(int pixelSize);
    // The font the text is drawn with at the current width.
    QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int shrinkTo_ = 0;
};

// A thin horizontal bar filled to `value` (0 … 1) in a run-time colour.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    ThinBar(int height, QWidget* parent = nullptr);
    void setValue(double value, const QColor& color);
    double value() const { return value_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_ = 0;
    QColor color_;
};

// A white card (radius 12, 1 px border) with a column layout and 20 px padding.
QFrame* makeDashboardCard(QWidget* parent, QVBoxLayout** column);

// A card's header: title and subtitle on the left, an optional widget on the right.
QHBoxLayout* addCardHeader(QVBoxLayout* column, const QString& title, const QString& subtitle,
                           QWidget* trailing = nullptr);

// An empty state inside a card: an icon on a soft square, a heading and a line.
QWidget* makeCardEmptyState(const QString& icon, const QString& heading, const QString& text,
                            QWidget* parent);

// A label with a text style role ("heading", "caption", …) and an optional tone.
QLabel* styledLabel(const QString& text, const char* textStyle, QWidget* parent, const char* tone = nullptr);

} // namespace nv
