#pragma once

#include <QStackedWidget>

#include <functional>

namespace nv {

class SessionState;

// Shows the login screen while nobody is signed in and the main shell otherwise,
// following the signed-in user. Each view is built fresh when it is shown.
class AuthGate : public QStackedWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    AuthGate(SessionState& session, Factory makeLogin, Factory makeShell, QWidget* parent = nullptr);

    bool showsShell() const { return shell_ != nullptr; }

private:
    void follow();

    SessionState& session_;
    Factory makeLogin_;
    Factory makeShell_;
    QWidget* login_ = nullptr;
    QWidget* shell_ = nullptr;
};

} // namespace nv
