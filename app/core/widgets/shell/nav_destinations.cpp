/*
 * Supplies the shell's navigation table and draws its icons from the theme's icon font by ligature
 * name. paintNavIcon strips an "_outlined" suffix. A filled or line icon is drawn as centred text,
 * and any other outlined icon is drawn as the stroked outline of the filled glyph. NavIconView
 * holds one name and colour and repaints through paintNavIcon.
 */
#include "nav_destinations.h"

#include "core/config/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace nv {

namespace {
const QString kOutlined = QStringLiteral("_outlined");

// Icons made of strokes only: their outlined and filled forms are the same drawing.
bool isLineIcon(const QString& base) { return base == u"trending_up" || base == u"autorenew"; }
} // namespace

// The list is built once, on the first call, and returned by reference. Position i is the
// destination index that the sidebar, the bottom bar and the titles use.
const QList<NavDestinationItem>& navDestinations() {
    static const QList<NavDestinationItem> items{
        {QStringLiteral("Genel Bakış"), QStringLiteral("dashboard_outlined"), QStringLiteral("dashboard")},
        {QStringLiteral("Projeler"), QStringLiteral("folder_outlined"), QStringLiteral("folder")},
        {QStringLiteral("Harcamalar"), QStringLiteral("receipt_long_outlined"),
         QStringLiteral("receipt_long")},
        {QStringLiteral("Gelirler"), QStringLiteral("trending_up_outlined"), QStringLiteral("trending_up")},
        {QStringLiteral("Abonelikler"), QStringLiteral("autorenew_outlined"), QStringLiteral("autorenew")},
        {QStringLiteral("Ekip"), QStringLiteral("badge_outlined"), QStringLiteral("badge")},
        {QStringLiteral("Stüdyo"), QStringLiteral("business_outlined"), QStringLiteral("business")},
    };
    return items;
}

void paintNavIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& color) {
    const bool outlined = name.endsWith(kOutlined);
    // For example, "folder_outlined" gives the base "folder". A name without the suffix is used
    // whole.
    const QString base = outlined ? name.left(name.size() - kOutlined.size()) : name;
    QFont f(AppTheme::iconFamily());
    // The smaller side of the rect sets the glyph's pixel size, so a 20×20 rect gives a 20-pixel
    // glyph.
    const int size = int(qMin(rect.width(), rect.height()));
    f.setPixelSize(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!outlined || isLineIcon(base)) {
        p.setFont(f);
        p.setPen(color);
        p.drawText(rect, Qt::AlignCenter, base);
    } else {
        // The glyph's contour, stroked: hollow shapes as in the outlined icon set.
        QPainterPath path;
        // The text is placed with its baseline at 0,0, so the path's bounding box, not that
        // origin, is used to centre it in rect.
        path.addText(0, 0, f, base);
        const QRectF b = path.boundingRect();
        path.translate(rect.center() - b.center());
        p.setBrush(Qt::NoBrush);
        // The stroke grows with the size but never drops below 1.2: a 20-pixel icon gets 20/14 ≈
        // 1.43.
        p.setPen(QPen(color, qMax(1.2, size / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.restore();
}

NavIconView::NavIconView(const QString& name, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NavIconView::setIcon(const QString& name, const QColor& color) {
    // Skips the repaint when neither the name nor the colour changed.
    if (name == name_ && color == color_) return;
    name_ = name;
    color_ = color;
    update();
}

void NavIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintNavIcon(p, QRectF(rect()), name_, color_);
}

} // namespace nv
