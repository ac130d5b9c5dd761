/*
 * Runs the smoke check as a poll on a 100 ms timer that the window owns. Each tick looks for a
 * visible first screen. Once one shows, the tick compares the font families that the screen text
 * and the icon font resolve to against the families the theme loaded, saves a grab of the window
 * if a path was given, prints one line and ends the event loop. fromArguments only recognises the
 * option; the ticks arrive only while the application's event loop runs.
 */
#include "smoke_check.h"

#include "core/config/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace nv {

namespace {

const QString kOption = QStringLiteral("--smoke-check");

// The first screen a user can act on: sign-in, or the shell for a stored session.
QWidget* firstScreenOf(QWidget* window) {
    // The sign-in screen is tried first. A widget of either name that exists but is hidden does
    // not count, so the check keeps waiting until one is actually shown.
    for (const char* name : {"loginScreen", "mainShell"}) {
        auto* screen = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (screen && screen->isVisible()) return screen;
    }
    return nullptr;
}

void finish(int code, const QString& line) {
    // Success goes to standard output and any failure to standard error. Flushing every stream
    // before leaving the event loop keeps the line from being lost when the process ends.
    std::fprintf(code == 0 ? stdout : stderr, "%s\n", line.toUtf8().constData());
    std::fflush(nullptr);
    QCoreApplication::exit(code);
}

} // namespace

std::optional<SmokeCheck> SmokeCheck::fromArguments(const QStringList& arguments) {
    // mid(1) skips the program path. The first matching argument wins. The bare option gives an
    // empty shotPath (no picture), "--smoke-check=a.png" gives "a.png", and "--smoke-check=" also
    // gives an empty path.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == kOption) return SmokeCheck{};
        if (argument.startsWith(kOption + u'=')) return SmokeCheck{argument.mid(kOption.size() + 1)};
    }
    return std::nullopt;
}

void SmokeCheck::start(QWidget* window, int timeoutMs) const {
    auto* timer = new QTimer(window);
    // Shared, so every copy of the lambda reads the same start time.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const QString shot = shotPath;
    QObject::connect(timer, &QTimer::timeout, window, [=] {
        QWidget* screen = firstScreenOf(window);
        if (!screen) {
            // While nothing is visible each tick just returns. Past the limit (30000 ms by
            // default) the timer stops and the process exits with 2.
            if (clock->elapsed() > timeoutMs) {
                timer->stop();
                finish(2, QStringLiteral("smoke-check: no first screen after %1 ms").arg(timeoutMs));
            }
            return;
        }
        // Stopped at once, so the checks below run a single time.
        timer->stop();
        // The families the program loaded from its resources, and what the screen's
        // widgets actually draw with.
        const QStringList loaded = AppTheme::loadFonts();
        // An icon is a ligature: its name must come out as one glyph about one em wide,
        // not as the name in letters.
        QFont iconFont(AppTheme::iconFamily());
        iconFont.setPixelSize(24);
        const QString iconDrawn = QFontInfo(iconFont).family();
        // At 24 px, the limit of 36 allows one and a half em. The fifteen-character name drawn as
        // letters would be far wider.
        const int iconWidth = QFontMetrics(iconFont).horizontalAdvance(QStringLiteral("account_balance"));
        const QString textDrawn = QFontInfo(screen->font()).family();
        const bool textOk = loaded.contains(AppTheme::textFamily()) && textDrawn == AppTheme::textFamily();
        const bool iconOk =
            loaded.contains(AppTheme::iconFamily()) && iconDrawn == AppTheme::iconFamily() && iconWidth <= 36;
        bool shotOk = true;
        if (!shot.isEmpty()) shotOk = window->grab().save(shot);
        const QString line =
            QStringLiteral("smoke-check: %1 shown; text font %2 (%3); icon font %4 (%5)%6")
                .arg(screen->objectName(), textDrawn,
                     textOk ? QStringLiteral("from resources") : QStringLiteral("WRONG"), iconDrawn,
                     iconOk ? QStringLiteral("from resources") : QStringLiteral("WRONG"),
                     shotOk ? QString() : QStringLiteral("; picture not saved"));
        // Exit code 0 only when both fonts match their loaded families and the picture, if asked
        // for, was written; otherwise 1.
        finish(textOk && iconOk && shotOk ? 0 : 1, line);
    });
    timer->start(100);
}

} // namespace nv
