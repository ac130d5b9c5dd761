#pragma once

#include "core/config/app_colors.h"

#include <QColor>
#include <QWidget>

class QSvgRenderer;

namespace nv {

// The square logo mark: rounded square (radius 0.24 × size) in the background
// colour with a 1 px border (colors::darkBorder) and a soft shadow; the vector mark centred
// at 0.65 × size. The raster image stands in until the vector image is loaded.
class AppLogoIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppLogoIcon(int size = 44, QColor background = colors::color(colors::dark),
                         QWidget* parent = nullptr);

    int logoSize() const { return size_; }
    bool vectorLoaded() const { return renderer_ != nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void loadVector();

    int size_;
    QColor background_;
    QSvgRenderer* renderer_ = nullptr;
};

// The logo mark followed by the word mark "NortaVale" ("Vale" in green). Meant
// for dark backgrounds.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    AppLogo(int iconSize, int textSize, QWidget* parent = nullptr);
};

// The logo at the size used on the splash and the login side panel.
class ContainerHeaderLogo : public AppLogo {
    Q_OBJECT
public:
    explicit ContainerHeaderLogo(QWidget* parent = nullptr) : AppLogo(44, 24, parent) {}
};

} // namespace nv
