/*
 * Draws the logo mark and places it next to the two-colour word mark. AppLogoIcon paints a
 * bordered rounded square with a drop shadow and centres the mark inside it. Until a zero-delay
 * timer has parsed the SVG, the mark is drawn from a cached raster image; after that the vector
 * renderer draws it and the widget repaints. AppLogo sets the icon and a rich-text label side by
 * side in one row.
 */
#include "app_logo.h"

#include "core/config/app_colors.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QTimer>

namespace nv {

namespace {
constexpr int kShadowMargin = 6; // room for the shadow's blur below the square
const char* kVectorPath = ":/assets/images/logo_icon.svg";
const char* kRasterPath = ":/assets/images/logo_icon.png";
} // namespace

AppLogoIcon::AppLogoIcon(int size, QColor background, QWidget* parent)
    : QWidget(parent), size_(size), background_(background) {
    // The fixed height adds half the shadow margin below the square, giving the 2 px downward
    // shadow offset room.
    setFixedSize(sizeHint());
    // A translucent background lets only the rounded square and its shadow show, not the widget's
    // corners.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 64)); // black at 25 %
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(8);
    setGraphicsEffect(shadow);
    setAccessibleName(QStringLiteral("NortaVale"));
    // The vector image is parsed after the first paint; the raster stands in until then.
    QTimer::singleShot(0, this, &AppLogoIcon::loadVector);
}

QSize AppLogoIcon::sizeHint() const { return {size_, size_ + kShadowMargin / 2}; }

// The renderer is kept only when the SVG parses; otherwise the raster stays in use for the
// widget's whole life. The renderer is a child of the widget, so it is deleted with it.
void AppLogoIcon::loadVector() {
    auto* r = new QSvgRenderer(QString::fromLatin1(kVectorPath), this);
    if (!r->isValid()) {
        delete r;
        return;
    }
    renderer_ = r;
    update();
}

void AppLogoIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The square is inset by half a pixel so the 1 px border falls on whole pixels instead of
    // being spread across two.
    const QRectF square(0.5, 0.5, size_ - 1.0, size_ - 1.0);
    const qreal radius = 0.24 * size_;
    p.setPen(QPen(colors::color(colors::darkBorder), 1));
    p.setBrush(background_);
    p.drawRoundedRect(square, radius, radius);

    // The mark takes 65 % of the side and is centred: at size 44 it is 28.6 px wide and starts 7.7
    // px in.
    const qreal mark = 0.65 * size_;
    const QRectF target((size_ - mark) / 2.0, (size_ - mark) / 2.0, mark, mark);
    if (renderer_) {
        renderer_->render(&p, target);
    } else {
        QPixmap raster;
        // The key includes the mark size cut to an int. The file is read once per key and kept in
        // QPixmapCache, so repaints before the vector arrives don't reload it; a null pixmap is
        // simply not drawn.
        const QString key = QStringLiteral("nv-logo-%1").arg(int(mark));
        if (!QPixmapCache::find(key, &raster)) {
            raster = QPixmap(QString::fromLatin1(kRasterPath));
            QPixmapCache::insert(key, raster);
        }
        if (!raster.isNull()) p.drawPixmap(target, raster, raster.rect());
    }
}

AppLogo::AppLogo(int iconSize, int textSize, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The icon here always gets the dark background, which fits the dark surfaces this widget sits
    // on.
    row->addWidget(new AppLogoIcon(iconSize, colors::color(colors::dark), this), 0, Qt::AlignVCenter);
    auto* word = new QLabel(this);
    word->setTextFormat(Qt::RichText);
    // The word mark's two colours are part of the logo, so they travel with its text.
    word->setText(QStringLiteral("<span style=\"color:%1\">Norta</span><span style=\"color:%2\">Vale</span>")
                      .arg(colors::css(colors::white).toUpper(), colors::css(colors::successAlt).toUpper()));
    // The word mark size is given in pixels, so it does not depend on the screen's DPI font
    // scaling.
    QFont f = word->font();
    f.setPixelSize(textSize);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    word->setFont(f);
    word->setObjectName(QStringLiteral("wordMark"));
    word->setProperty("wordMarkSize", textSize); // the theme would otherwise set 14 px
    word->setAccessibleName(QStringLiteral("NortaVale"));
    row->addWidget(word, 0, Qt::AlignVCenter);
    row->addStretch(0);
    setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace nv
