#pragma once

#include "core/state/action_controller.h"

#include <exception>

namespace nv {

class AuthState;

// The login screen's operations. Each sets the status to loading, runs, stores success or
// the error, and answers true exactly when no error was stored. The error object itself
// is kept for friendlyAuthErrorMessage().
class AuthController : public state::ActionController {
    Q_OBJECT
public:
    explicit AuthController(AuthState& state, QObject* parent = nullptr);

    QCoro::Task<bool> signIn(QString email, QString password);
    // An "already registered" answer for an invited account without a password completes
    // the invited sign-up instead (with the session an invitation link carried, if any).
    QCoro::Task<bool> signUp(QString currencyCode, QString displayName, QString email, bool isInvited,
                             QString password, QString studioName);
    QCoro::Task<bool> updateDisplayName(QString name);

    // The error of the last failed operation (null after a success).
    std::exception_ptr lastError() const { return lastError_; }

private:
    template <typename F>
    QCoro::Task<bool> track(F op);

    AuthState& state_;
    std::exception_ptr lastError_;
};

} // namespace nv
