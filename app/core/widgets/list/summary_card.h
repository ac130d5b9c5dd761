#pragma once

#include <QColor>
#include <QFrame>
#include <QList>

class QBoxLayout;
class QLabel;

class QVBoxLayout;

namespace nv {

class IconLabel;

// A figure card of a summary row: a title, an icon in a tinted square, the figure in
// large type (in its tone: "" | "success" | "danger" | "warning" | "accent") and a
// caption line under it. A long title wraps to a second line.
class SummaryCard : public QFrame {
    Q_OBJECT
public:
    SummaryCard(const QString& title, const QString& icon, const QColor& iconColor,
                QWidget* parent = nullptr);

    void setValue(const QString& value, const QString& tone = {});
    void setCaption(const QString& caption);
    // "..." while the figure is not ready.
    void setPending();

    QString value() const;
    QString caption() const;
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* title_;
    QLabel* value_;
    QLabel* caption_;
};

// Lays its children side by side from `breakpoint` pixels of width, one below the
// other when narrower (summary rows, two-column form rows).
class ResponsiveRow : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveRow(int breakpoint = 800, QWidget* parent = nullptr);
    void addWidget(QWidget* w, int stretch = 1);
    bool isSideBySide() const;
    void setSpacing(int spacing);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int breakpoint_;
    QBoxLayout* layout_;
};

// One card of a summary row: its title, Material icon and icon colour.
struct SummaryCardSpec {
    QString title;
    QString icon;
    QColor color;
};

// A summary row of record screens: the cards side by side in equal widths from
// `breakpoint` pixels, stacked below. The row takes the width it is given (its side-by-side minimum never
// widens the page); the made cards are appended to `cards` in order.
ResponsiveRow* makeSummaryRow(const QList<SummaryCardSpec>& specs, int breakpoint, QList<SummaryCard*>& cards,
                              QWidget* parent);

// The head of a record screen: a 48 px icon tile, the title with a secondary line under
// it, and the screen's buttons on the right, top-aligned; below kScreenHeaderBreakpoint
// pixels of width the buttons take a line of their own under the titles.
constexpr int kScreenHeaderBreakpoint = 760;
QWidget* makeScreenHeader(const QString& icon, const QColor& iconColor, const QString& title,
                          const QString& subtitle, const QList<QWidget*>& actions, QWidget* parent);

// The body of a record screen: `screen` filled by a frameless area that scrolls
// vertically, holding a page surface named `pageName`. Answers the page's column (the
// page is its parentWidget()), with the record screens' margins and spacing.
QVBoxLayout* makeScrollingPage(QWidget* screen, const QString& pageName);

} // namespace nv
