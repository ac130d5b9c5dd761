#pragma once

#include <QColor>
#include <QFrame>

class QBoxLayout;
class QLabel;

namespace nv {

class IconLabel;

// A figure card of a summary row: a title, an icon in a tinted square, the figure in
// large type (in its tone: "" | "success" | "danger" | "warning" | "accent") and a
// caption line under it.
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

} // namespace nv
