#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace nv {

// `nortavale --smoke-check[=FILE.png]`: starts as usual, waits until the sign-in
// screen or the shell is on the window, then reports on one line whether the text and
// icon fonts came from the program's own resources and exits (0 when both did).
// With a file name the window is also saved there. Used by the package test to try
// an installed copy; a machine owner can run it to tell a broken install apart.
struct SmokeCheck {
    QString shotPath; // empty: no picture

    // The option among the program's arguments, if any.
    static std::optional<SmokeCheck> fromArguments(const QStringList& arguments);

    // Watches `window` until a first screen shows or `timeoutMs` passes, then quits the
    // application with the outcome.
    void start(QWidget* window, int timeoutMs = 30000) const;
};

} // namespace nv
