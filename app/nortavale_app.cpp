/*
 * Builds the main window and routes links that reach the running program. The central widget is an
 * initializer whose factory makes an auth gate, and the gate is given factories for the login
 * screen and for the main shell. The login screen uses the AuthLoginActions adapter held here,
 * together with the deep-link state. Window geometry is read from preferences in the constructor
 * and written back in the destructor. Invitation links go to the deep-link state. Authentication
 * links, and plain links carrying code or error parameters, are handed to the backend client to
 * take a session.
 */
#include "nortavale_app.h"

#include "app_initializer.h"
#include "app_main_shell.h"
#include "app_state.h"
#include "auth_gate.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/shell/main_shell.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "login_actions_adapter.h"

#include "core/services/start_link.h"

#include <nv/backend/supabase_client.h>

#include <QDebug>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace nv {

namespace {
// Started without being awaited by receiveLink, so a failed exchange only writes a warning to the
// log and shows the user nothing.
QCoro::Task<> takeSession(std::shared_ptr<backend::SupabaseClient> client, QUrl url) {
    try {
        co_await client->auth().getSessionFromUrl(url);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DeepLink] Session recovery error: " + QString::fromUtf8(e.what());
    }
}
} // namespace

QWidget* makeSplashView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("splash"));
    view->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(view);
    col->addStretch(1);
    auto* logo = new ContainerHeaderLogo(view);
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(32);
    auto* spinner = new QProgressBar(view);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 4);
    spinner->setObjectName(QStringLiteral("splashProgress"));
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* text = new QLabel(QStringLiteral("Starting NortaVale..."), view);
    text->setObjectName(QStringLiteral("splashText"));
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

NortaValeApp::NortaValeApp(AppState& state, QObject* parent)
    : QObject(parent), state_(state), window_(std::make_unique<QMainWindow>()),
      loginActions_(std::make_unique<AuthLoginActions>(state.auth, state.session)) {
    window_->setWindowTitle(title());
    window_->setMinimumSize(360, 480);
    window_->resize(1280, 800);
    // The window comes back where and as large as it was left.
    const QByteArray geometry = state_.preferences->value(QStringLiteral("window/geometry")).toByteArray();
    // An empty value, as on a first start, keeps the 1280×800 size set just above.
    if (!geometry.isEmpty()) window_->restoreGeometry(geometry);
    window_->setCentralWidget(new AppInitializer(state_.config, [this](QWidget* parent) {
        return new AuthGate(
            state_.session,
            [this](QWidget* p) -> QWidget* {
                // The screen borrows loginActions_, which this object owns, so this object must
                // outlive every login screen it builds.
                auto* screen = new LoginScreen(*loginActions_, state_.deepLink, &state_.dropdownOptions, p);
                return screen;
            },
            [this](QWidget* p) -> QWidget* { return makeMainShell(state_, p); }, parent);
    }));
}

NortaValeApp::~NortaValeApp() {
    // Written in the destructor, so the geometry saved is the window's state when this object goes
    // away.
    state_.preferences->setValue(QStringLiteral("window/geometry"), window_->saveGeometry());
}

void NortaValeApp::show() { window_->show(); }

void NortaValeApp::receiveLink(const QString& link) {
    // showNormal brings back a minimised window before raise and activateWindow put it in front,
    // so the copy that receives a link becomes visible.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    const StartLink parsed = classifyStartLink(link);
    switch (parsed.kind) {
    case StartLink::Kind::Invitation:
        // Invitations are the login screen's: it keeps a session the link carries aside
        // until the password is set, instead of signing in with it. While someone is
        // signed in the link waits, as a start link does.
        state_.deepLink.link.set(link);
        return;
    case StartLink::Kind::Authentication:
    case StartLink::Kind::Plain: {
        const QUrlQuery query(parsed.url);
        const QUrlQuery fragment(parsed.url.fragment());
        // For example, a plain link whose fragment holds error_description counts as meant for the
        // client, while a plain link with none of the four keys is ignored.
        bool forClient = parsed.kind == StartLink::Kind::Authentication;
        for (const char* key : {"code", "error", "error_code", "error_description"})
            forClient = forClient || query.hasQueryItem(QLatin1String(key)) ||
                        fragment.hasQueryItem(QLatin1String(key));
        const auto client = state_.session.client.peek();
        // Without a backend client the link is dropped, not kept for later.
        if (!forClient || !client) return;
        takeSession(client, parsed.url);
        return;
    }
    case StartLink::Kind::None: return;
    }
}

} // namespace nv
