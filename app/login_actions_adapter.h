#pragma once

#include "features/auth/presentation/screens/login_actions.h"

#include <nv/backend/session.h>

#include <optional>

namespace nv {

class AuthState;
class SessionState;

// The login screen's operations carried out by the authentication feature: the
// controller for sign-in and sign-up (its busy state), the repository for status and
// recovery, the backend client for sessions from links.
class AuthLoginActions final : public LoginActions {
    Q_OBJECT
public:
    AuthLoginActions(AuthState& auth, SessionState& session, QObject* parent = nullptr);

    bool isBusy() const override;
    QCoro::Task<Result> signIn(QString email, QString password) override;
    QCoro::Task<Result> signUp(QString currencyCode, QString displayName, QString email, bool isInvited,
                               QString password, QString studioName) override;
    QCoro::Task<QJsonObject> checkUserAuthStatus(QString email) override;
    QCoro::Task<Result> sendPasswordResetOtp(QString email) override;
    QCoro::Task<Result> verifyRecoveryOtpAndSetNewPassword(QString email, QString newPassword,
                                                           QString code) override;
    void signInAfterRecovery() override;
    QCoro::Task<Result> takeSessionFromLink(QString link) override;
    void holdInvitationSession(QString email, QString link) override;

private:
    Result controllerOutcome(bool ok) const;

    AuthState& auth_;
    SessionState& session_;
    std::optional<backend::Session> recovered_;
};

} // namespace nv
