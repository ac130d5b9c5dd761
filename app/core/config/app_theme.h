#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace nv {

// The application's look: palette, fonts and one style sheet built from the tokens of
// app_colors.h. Only the light theme is ever shown.
//
// Screens do not style widgets; they set a role that the style sheet knows:
//   QLabel      textStyle = display | title | heading | subheading | label | body | caption
//                           | overline | figure
//               tone      = secondary | muted | body | accent | success | danger | warning
//                           | inverse | inverseMuted | inverseSoft
//               badge     = accent | success | danger | warning | neutral   (a tinted pill)
//               fieldError, hint, icon (bool)
//   QPushButton variant   = (none: primary) | text | outline | danger | success | ghost | link
//                           | chip (checkable filter chip)
//               buttonSize = small   ("size" is taken by QWidget)
//   QWidget     surface = page | dark (needs WA_StyledBackground)
//   QFrame      card = true (white, radius 12, 1 px border); divider = true; segmented = true
//               callout = info | danger | success | warning | neutral (tinted box)
//               iconBadge = accent | danger | success | warning (square behind an icon)
//   QLineEdit…  error = true (red border), readOnlyShade = true (locked field)
// After changing a role at run time call AppTheme::repolish(widget).
class AppTheme {
public:
    enum class Mode { Light, Dark };

    static void apply(QApplication& app, Mode mode = Mode::Light);
    static QPalette palette(Mode mode);
    static QString styleSheet(Mode mode);

    // Loads Inter and Material Icons from the program's resources (once). Answers the
    // families the resources provided.
    static QStringList loadFonts();
    static QString textFamily();
    static QString iconFamily();
    // The font files compiled into the program.
    static QStringList fontResources();

    // Sets a dynamic property and re-applies the style sheet when it changed.
    static void setRole(QWidget* widget, const char* name, const QVariant& value);
    static void repolish(QWidget* widget);
    // Marks a text field as failing validation (red border) or clears it.
    static void setFieldError(QWidget* field, bool error);
};

} // namespace nv
