#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/services/single_instance.h"
#include "nortavale_app.h"
#include "smoke_check.h"
#include "startup_report.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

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

    // A smoke check runs beside any copy the user has open and takes no link.
    const auto smokeCheck = nv::SmokeCheck::fromArguments(QApplication::arguments());
    // The start-up benchmark's report (otherwise a normal start).
    const auto startupReport = nv::StartupReport::fromArguments(QApplication::arguments());
    const auto startLink = smokeCheck ? std::nullopt : nv::startLinkFromArguments(QApplication::arguments());
    // One running copy per user: a link clicked while NortaVale runs reaches that copy.
    nv::SingleInstance instance(nv::SingleInstance::defaultName());
    if (!smokeCheck) {
        if (instance.forward(startLink.value_or(QString()))) return 0;
        instance.listen();
    }

    nv::AppState state(startLink);
    nv::NortaValeApp nortavale(state);
    QObject::connect(&instance, &nv::SingleInstance::linkReceived, &nortavale,
                     &nv::NortaValeApp::receiveLink);
    nortavale.show();
    if (smokeCheck) smokeCheck->start(nortavale.window());
    if (startupReport)
        startupReport->start(
            nortavale.window(),
            [&state, &nortavale] { return nv::overviewFilled(state, nortavale.window()); },
            [&state] { return nv::overviewContents(state); });
    return QApplication::exec();
}
