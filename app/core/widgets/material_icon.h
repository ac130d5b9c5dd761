#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QString>

class QWidget;

namespace nv {

// An icon from the Material Icons font by its ligature name ("visibility", "mail").
QIcon materialIcon(const QString& name, const QColor& color, int size = 20);

// A label that draws one Material icon in a colour (a token of app_colors.h or a
// record colour of app_palette.h). text() is the ligature name.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

    void setIcon(const QString& name);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    int size_;
};

// An icon on a rounded square tinted with its own colour at 12 % (category, source and
// summary icons).
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& name, const QColor& color, int box = 36, int glyph = 20,
             QWidget* parent = nullptr);
    void setIcon(const QString& name, const QColor& color);
    QString iconName() const { return name_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    QColor color_;
    int glyph_;
};

// The same, as a plain factory.
QLabel* makeIconLabel(const QString& name, const QColor& color, int size, QWidget* parent);

} // namespace nv
