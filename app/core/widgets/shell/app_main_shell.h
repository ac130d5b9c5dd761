#pragma once

// Builds the main shell from the application's root state: the studio switcher, the
// pending-invitations banner, the user chip with the profile dialog and the sign-out.
// Header-only on purpose: the shell widgets stay in the shared widget library, which
// links no feature, while the wiring compiles into whatever links the whole program
// (the application, the screenshot tool and the tests).

#include "app_state.h"
#include "core/widgets/shell/main_shell.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/widgets/profile_dialog.h"
#include "features/workspace/presentation/widgets/pending_invitations_banner.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"

#include <nv/backend/supabase_client.h>

#include <QDebug>

namespace nv {

namespace shell_detail {

inline QCoro::Task<> signOutNow(std::shared_ptr<backend::SupabaseClient> client) {
    try {
        co_await client->auth().signOut();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[MainShell] Sign-out failed: ") + QString::fromUtf8(e.what());
    }
}

// The chip follows the signed-in user (a new display name arrives as a changed user).
// A profile that cannot be read counts as no profile: the e-mail stands in.
inline std::optional<UserChipInfo> chipOf(const std::optional<backend::User>& user) {
    if (!user) return std::nullopt;
    std::optional<QString> name;
    std::optional<QString> initials;
    try {
        const AppUser profile = AppUser::fromSupabaseUser(*user);
        name = profile.displayName;
        initials = profile.initials();
    } catch (const std::exception&) {
    }
    return userChipInfo(user->email, name, initials);
}

} // namespace shell_detail

// Opens the profile dialog over `over`'s window (deleted when closed).
inline ProfileDialog* openProfileDialog(AppState& state, QWidget* over) {
    const auto& profileValue = state.auth.currentUserProfile;
    const std::optional<AppUser> profile = profileValue.hasError() ? std::nullopt : profileValue.peek();
    auto* dialog = new ProfileDialog(
        profile ? profile->displayName : QString(),
        [&state](QString name) { return state.auth.controller().updateDisplayName(std::move(name)); },
        over ? over->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

inline MainShell* makeMainShell(AppState& state, QWidget* parent = nullptr) {
    auto* user = new state::Derived<std::optional<UserChipInfo>>(&shell_detail::chipOf, &state.session.currentUser);
    MainShell::Parts parts;
    parts.navigationIndex = &state.navigationIndex;
    parts.user = user;
    parts.makeSwitcher = [&state](QWidget* p) { return new StudioSwitcherWidget(state.workspace, p); };
    parts.makeBanner = [&state](QWidget* p) {
        return new PendingInvitationsBanner(state.workspace, state.workspaceActions, p);
    };
    parts.editProfile = [&state](QWidget* shell) { openProfileDialog(state, shell); };
    // At once, without confirmation; the gate follows the signed-out event.
    parts.signOut = [&state] {
        if (const auto client = state.session.client.peek()) shell_detail::signOutNow(client);
    };
    auto* shell = new MainShell(std::move(parts), parent);
    user->setParent(shell);
    return shell;
}

} // namespace nv
