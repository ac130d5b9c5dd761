/*
 * Draws Material icons as text in the icon font. materialIcon renders a ligature name into pixmaps
 * for a QIcon, IconLabel paints its own text at a fixed pixel size in its colour, and IconTile
 * adds a tinted rounded square behind the glyph. Each paint reads AppTheme::iconFamily afresh.
 */
#include "material_icon.h"

#include "core/config/app_theme.h"

#include <QPainter>
#include <QPixmap>

namespace nv {

QIcon materialIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    // Pixmaps at device pixel ratios 1 and 2 let QIcon pick the sharper one on dense screens; a
    // size of 20 gives 20 and 40 px pixmaps, both drawn into the same 20-unit rect.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(int(size * dpr), int(size * dpr));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QFont f(AppTheme::iconFamily());
        f.setPixelSize(size);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

IconLabel::IconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
    : QLabel(name, parent), color_(color), size_(size) {
    // The label is 2 px wider and taller than the glyph's pixel size, e.g. 22×22 for 20.
    setFixedSize(size + 2, size + 2);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(name);
}

void IconLabel::setIcon(const QString& name) {
    setText(name);
    setAccessibleName(name);
}

void IconLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

// The text is painted by hand in the icon font instead of through QLabel's own painting, so the
// glyph takes its size and colour from the fields, not from the style sheet.
void IconLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(AppTheme::iconFamily());
    f.setPixelSize(size_);
    p.setFont(f);
    QColor c = color_;
    // A disabled label draws its icon at 45 % alpha.
    if (!isEnabled()) c.setAlphaF(0.45);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, text());
}

IconTile::IconTile(const QString& name, const QColor& color, int box, int glyph, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), glyph_(glyph) {
    setFixedSize(box, box);
    setAccessibleName(name);
}

void IconTile::setIcon(const QString& name, const QColor& color) {
    name_ = name;
    color_ = color;
    update();
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = color_;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // The corner radius is 28 % of the width, about 10 px for a 36 px tile, over the icon colour
    // at 12 % alpha.
    p.drawRoundedRect(QRectF(rect()), width() * 0.28, width() * 0.28);
    QFont f(AppTheme::iconFamily());
    f.setPixelSize(glyph_);
    p.setFont(f);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignCenter, name_);
}

QLabel* makeIconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    return new IconLabel(name, color, size, parent);
}

} // namespace nv
