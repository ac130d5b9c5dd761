#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

namespace nv {

// An icon from the Material Icons font by its ligature name ("visibility", "mail").
QIcon materialIcon(const QString& name, const QColor& color, int size = 20);
// A label that shows one Material icon.
QLabel* makeIconLabel(const QString& name, const QColor& color, int size, QWidget* parent);

} // namespace nv
