#include "material_icon.h"

#include "core/config/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace nv {

QIcon materialIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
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

QLabel* makeIconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setStyleSheet(QStringLiteral("font-family: 'Material Icons'; font-size: %1px; color: %2; "
                                        "background: transparent;")
                             .arg(size)
                             .arg(color.name()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace nv
