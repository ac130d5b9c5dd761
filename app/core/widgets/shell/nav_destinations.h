#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

namespace nv {

// One entry of the shell's navigation. Icons are Material Icons ligature names; a name
// ending in "_outlined" is drawn as the outline of the filled glyph (the bundled icon
// font has only the filled set).
struct NavDestinationItem {
    QString label;
    QString icon;         // outlined, shown when not selected
    QString selectedIcon; // filled, shown when selected
};

// The seven destinations in index order (0 … 6).
const QList<NavDestinationItem>& navDestinations();
inline int navDestinationCount() { return 7; }

// Draws one icon centred in `rect`, honouring the "_outlined" suffix.
void paintNavIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& color);

// A small widget that shows one navigation icon.
class NavIconView : public QWidget {
    Q_OBJECT
public:
    NavIconView(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
    void setIcon(const QString& name, const QColor& color);
    QString iconName() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    QColor color_;
    int size_;
};

} // namespace nv
