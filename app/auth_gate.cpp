#include "auth_gate.h"

#include "core/network/supabase_providers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nv {

QWidget* makeStandIn(const QString& title, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("standIn"));
    auto* col = new QVBoxLayout(view);
    auto* label = new QLabel(title, view);
    label->setProperty("title", true);
    col->addWidget(label, 0, Qt::AlignCenter);
    return view;
}

AuthGate::AuthGate(SessionState& session, Factory makeLogin, Factory makeShell, QWidget* parent)
    : QStackedWidget(parent), session_(session), makeLogin_(std::move(makeLogin)),
      makeShell_(std::move(makeShell)) {
    connect(&session_.currentUser, &state::Observable::changed, this, &AuthGate::follow);
    follow();
}

void AuthGate::follow() {
    // A token refresh or a profile update keeps the shell; only signing in or out swaps.
    const bool signedIn = session_.isSignedIn();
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
