// Shots of the main shell with the demo studio: wide (1280 px) and narrow (700 px)
// layouts with an invitation in the banner, the studio switcher's menu open, and the
// profile dialog.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/widgets/shell/main_shell.h"
#include "core/widgets/shell/responsive_scaffold.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/widgets/profile_dialog.h"
#include "features/workspace/presentation/widgets/pending_invitations_banner.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include <nv/backend/supabase_client.h>

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>

namespace {

using nv::state::AsyncValue;

// Builds demo screenshots of the main shell without a backend. ShellShot fills an AppState by
// setting a signed-in session, three studios and an optional pending invitation directly, then
// builds the shell over that state at a fixed size. Each Registrar pairs a shot name with a
// factory that returns the widget to capture, sometimes after changing one state value. For a
// popup or dialog, composite() shows the shell off screen, grabs it and paints the other widget
// over the picture. It returns a new widget that carries the result and ends the shell's lifetime
// with its own.
nv::WorkspaceModel studio(const QString& id, const QString& name, const QString& role) {
    return nv::WorkspaceModel::fromMap(
        QJsonObject{{"id", id}, {"studio_name", name}, {"currency_code", "USD"}}, role);
}

// The demo studio's owner, signed in without a backend: the values are set directly.
struct ShellShot : QWidget {
    std::unique_ptr<nv::AppState> state;
    nv::MainShell* shell = nullptr;

    ShellShot(int width, int height, bool withInvitation) {
        nv::AppState::Options o;
        // Preferences go to one fixed INI file in the temp directory, so every ShellShot reads and
        // writes the same file on every run.
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-prefs.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        nv::backend::Session s;
        s.accessToken = QStringLiteral("demo");
        // Expiry is 3600 s after now, so the session stays unexpired for the whole run.
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = nv::backend::User::fromJson(
            QJsonObject{{"id", "00000000-0000-4000-8000-0000000000a1"},
                        {"email", "ayse@quietpine.games"},
                        {"user_metadata", QJsonObject{{"display_name", "Ayşe Örnek"}}}});
        // The signed-in user arrives as a SignedIn auth event holding this session; no request is
        // made.
        state->session.authEvents.set(nv::AuthEvent{nv::backend::AuthChangeEvent::SignedIn, s});
        // Three studios, one each for the roles owner, partner and member.
        state->workspace.userWorkspaces.set(AsyncValue<QList<nv::WorkspaceModel>>::data({
            studio("w1", "Quiet Pine Games", "owner"),
            studio("w2", "Brightmoss Interactive", "partner"),
            studio("w3", "Lumen Forge Collective Entertainment", "member"),
        }));
        QList<nv::UserPendingInvitation> invitations;
        // Without an invitation the list is still set, to an empty data value, so the banner gets
        // a loaded empty list rather than no value.
        if (withInvitation) {
            nv::UserPendingInvitation inv;
            inv.invitationId = QStringLiteral("i1");
            inv.workspaceId = QStringLiteral("w9");
            inv.studioName = QStringLiteral("Copperleaf Arcade");
            inv.invitedByEmail = QStringLiteral("can@copperleaf.games");
            inv.role = QStringLiteral("member");
            invitations << inv;
        }
        state->workspace.myPendingInvitations.set(
            AsyncValue<QList<nv::UserPendingInvitation>>::data(invitations));
        // The shell is built only after all of these state values are in place.
        shell = nv::makeMainShell(*state, this);
        resize(width, height);
        shell->resize(size());
    }
    // Deleting the shell in the body runs before the member `state` is destroyed. The QWidget base
    // destructor, which deletes child widgets, runs only after the members are gone, so this keeps
    // the shell from outliving the state it was built over.
    ~ShellShot() override { delete shell; }
    // Keeps the shell filling the whole widget on every resize; the null check covers any resize
    // event before `shell` is assigned.
    void resizeEvent(QResizeEvent*) override {
        if (shell) shell->resize(size());
    }
};

// Draws a popup or dialog into the shot of the window behind it.
QWidget* composite(ShellShot* base, QWidget* top, QPoint at, bool dim) {
    // The returned widget only carries the picture; it takes base's size so the shot keeps the
    // window's dimensions.
    auto* out = new QWidget;
    out->resize(base->size());
    // Shown with WA_DontShowOnScreen so the window lays out and paints without appearing on
    // screen.
    base->setAttribute(Qt::WA_DontShowOnScreen);
    base->show();
    nv::shots::settle(150);
    QPixmap picture = base->grab();
    QPainter p(&picture);
    // Dims the window behind a dialog with a dark colour at alpha 120 of 255, about 47 % opacity.
    if (dim) p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    // `at` is in base's coordinates, and the top widget is grabbed at this point, so it must
    // already be laid out.
    p.drawPixmap(at, top->grab());
    p.end();
    // The finished picture is stored on the returned widget under the property "nvShot".
    out->setProperty("nvShot", picture);
    // base has no parent here, so it is deleted when the returned widget is destroyed.
    QObject::connect(out, &QObject::destroyed, [base] { delete base; });
    return out;
}

nv::shots::Registrar wide("shell_1280", [] { return new ShellShot(1280, 800, true); });

nv::shots::Registrar wideCalm("shell_1280_no_invitation", [] {
    auto* w = new ShellShot(1280, 800, false);
    // The navigation index changes after the shell is built; the other shell shots keep the
    // state's starting index.
    w->state->navigationIndex.set(4);
    return w;
});

nv::shots::Registrar narrow("shell_700", [] { return new ShellShot(700, 900, true); });

// The backend cannot be reached: the connection notice above the screen, studios kept.
nv::shots::Registrar offline("shell_offline_1280", [] {
    auto* w = new ShellShot(1280, 800, false);
    w->state->connection.reachable.set(false);
    return w;
});

nv::shots::Registrar offlineNarrow("shell_offline_700", [] {
    // The narrow offline shot keeps the invitation, unlike the wide offline one.
    auto* w = new ShellShot(700, 900, true);
    w->state->connection.reachable.set(false);
    return w;
});

nv::shots::Registrar switcherMenu("shell_switcher_menu", [] {
    auto* w = new ShellShot(1280, 800, false);
    // Shown off screen first, so the switcher has a real position and size before the menu opens
    // from it.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    nv::shots::settle(100);
    auto* switcher = w->shell->findChild<nv::StudioSwitcherWidget*>();
    nv::StudioSwitcherMenu* menu = switcher->openMenu();
    menu->setAttribute(Qt::WA_DontShowOnScreen);
    nv::shots::settle(100);
    // The second studio under the pointer / keyboard, as while choosing.
    menu->items().at(1)->setFocus();
    nv::shots::settle(50);
    // Places the menu 6 px below the switcher's bottom edge, mapped into the shot's coordinates.
    // For example, a switcher 40 px tall at (16, 20) in w gives (16, 66).
    const QPoint at = switcher->mapTo(w, QPoint(0, switcher->height() + 6));
    QWidget* out = composite(w, menu, at, false);
    // The menu is closed only after composite() has grabbed it.
    menu->close();
    return out;
});

nv::shots::Registrar profile("shell_profile_dialog", [] {
    auto* w = new ShellShot(1280, 800, false);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    nv::shots::settle(100);
    nv::ProfileDialog* dialog = nv::openProfileDialog(*w->state, w->shell);
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    // adjustSize() gives the dialog its preferred size, which the centring below relies on.
    dialog->adjustSize();
    nv::shots::settle(100);
    // Centres the dialog: a 480 × 360 dialog in the 1280 × 800 shot lands at (400, 220).
    const QPoint at((w->width() - dialog->width()) / 2, (w->height() - dialog->height()) / 2);
    QWidget* out = composite(w, dialog, at, true);
    dialog->close();
    return out;
});

} // namespace
