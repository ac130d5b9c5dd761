// Renders every registered screen offscreen to PNG files:
//   nortavale-shots OUT_DIR [name-filter]
#include "shots.h"

#include "core/config/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace nv::shots {

namespace {
// A function-local static is built on first use. Registrar objects at namespace scope in other
// files can therefore add to it during static initialisation, whatever order those files
// initialise in.
std::vector<std::pair<QString, Factory>>& registry() {
    static std::vector<std::pair<QString, Factory>> r;
    return r;
}
} // namespace

Registrar::Registrar(const char* name, Factory factory) {
    // main renders shots in the order they were added here.
    registry().emplace_back(QString::fromLatin1(name), std::move(factory));
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace nv::shots

int main(int argc, char* argv[]) {
    // Must be set before QApplication is built. A platform already set in the environment is kept;
    // otherwise rendering goes offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: nortavale-shots OUT_DIR [filter]\n");
        return 2;
    }
    // Becomes the default locale for numbers and dates in every shot.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    nv::AppTheme::apply(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    int written = 0;
    for (const auto& [name, factory] : nv::shots::registry()) {
        // An empty filter renders every shot; otherwise the name must contain the filter as a
        // substring.
        if (!filter.isEmpty() && !name.contains(filter)) continue;
        QWidget* w = factory();
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        // An active window, so focused widgets draw their focus state.
        QApplication::setActiveWindow(w);
        w->activateWindow();
        nv::shots::settle(120);
        const QString path = out.filePath(name + QStringLiteral(".png"));
        // A factory may hand over a finished picture (composed dialogs).
        const QVariant prepared = w->property("nvShot");
        const QPixmap picture = prepared.isValid() ? prepared.value<QPixmap>() : w->grab();
        // The first write failure stops the whole run with 1.
        if (!picture.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
        delete w;
    }
    // Also 1 when the filter matched no name.
    return written > 0 ? 0 : 1;
}
