#include "core/config/app_theme.h"
#include "app_state.h"
#include "nortavale_app.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NortaVale"));
    QApplication::setOrganizationName(QStringLiteral("NortaVale"));
    QApplication::setApplicationDisplayName(nv::NortaValeApp::title());

    // Numbers and dates in Turkish conventions. Qt's own texts stay English:
    // no toolkit translation is installed. Qt carries its locale data built in,
    // so there is nothing further to load for date formats.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    // Only the light theme is ever used.
    nv::AppTheme::apply(app, nv::AppTheme::Mode::Light);

    nv::AppState state(nv::startLinkFromArguments(QApplication::arguments()));
    nv::NortaValeApp nortavale(state);
    nortavale.show();
    return QApplication::exec();
}
