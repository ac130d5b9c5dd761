/*
 * Swaps between a login page and a main-shell page as the session's current user changes, building
 * each page from its factory only when needed. After each follow run exactly one of the two
 * exists.
 */
#include "auth_gate.h"

#include "core/network/supabase_providers.h"

namespace nv {

AuthGate::AuthGate(SessionState& session, Factory makeLogin, Factory makeShell, QWidget* parent)
    : QStackedWidget(parent), session_(session), makeLogin_(std::move(makeLogin)),
      makeShell_(std::move(makeShell)) {
    connect(&session_.currentUser, &state::Observable::changed, this, &AuthGate::follow);
    follow();
}

void AuthGate::follow() {
    // A token refresh or a profile update keeps the shell; only signing in or out swaps.
    const bool signedIn = session_.isSignedIn();
    // The new page is added and shown before the old one is removed, so the stack never sits
    // empty.
    if (signedIn && !shell_) {
        shell_ = makeShell_(this);
        addWidget(shell_);
        setCurrentWidget(shell_);
        if (login_) {
            removeWidget(login_);
            login_->deleteLater();
            login_ = nullptr;
        }
    } else if (!signedIn && !login_) {
        login_ = makeLogin_(this);
        addWidget(login_);
        setCurrentWidget(login_);
        if (shell_) {
            removeWidget(shell_);
            shell_->deleteLater();
            shell_ = nullptr;
        }
    }
}

} // namespace nv
