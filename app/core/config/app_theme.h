#pragma once

#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace nv {

// The application's look: palette, fonts and one style sheet. Only the light
// theme is ever shown.
class AppTheme {
public:
    enum class Mode { Light, Dark };

    static void apply(QApplication& app, Mode mode = Mode::Light);
    static QPalette palette(Mode mode);
    static QString styleSheet(Mode mode);

    // Loads Inter and Material Icons (installed packages or bundled resources).
    static void loadFonts();
    static QString textFamily();
    static QString iconFamily();

    // Marks a text field as failing validation (red border) or clears it.
    static void setFieldError(QWidget* field, bool error);
};

} // namespace nv
