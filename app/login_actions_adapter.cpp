/*
 * Carries out the login screen's operations through the authentication feature. Sign-in and
 * sign-up go through the controller, whose loading status drives the busy signal and whose last
 * stored error becomes the failure text. Status checks and password recovery use the repository,
 * read afresh at each call. Sessions from links go through the backend client. Recovery takes two
 * calls in order: verifyRecoveryOtpAndSetNewPassword keeps the session it gets in recovered_, and
 * signInAfterRecovery later adopts that session.
 */
#include "login_actions_adapter.h"

#include "core/network/supabase_providers.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/auth_state.h"

#include <nv/backend/supabase_client.h>

#include <QDebug>
#include <QUrl>

namespace nv {

AuthLoginActions::AuthLoginActions(AuthState& auth, SessionState& session, QObject* parent)
    : LoginActions(parent), auth_(auth), session_(session) {
    // Each change of the controller's status is sent on as busyChanged, so the screen follows
    // sign-in and sign-up progress without polling.
    connect(&auth_.controller().status, &state::Observable::changed, this,
            [this] { emit busyChanged(isBusy()); });
}

bool AuthLoginActions::isBusy() const { return auth_.controller().status.peek().isLoading(); }

LoginActions::Result AuthLoginActions::controllerOutcome(bool ok) const {
    if (ok) return Result::success();
    // A false answer from the controller becomes a failure whose text is the friendly message for
    // the controller's last stored error.
    return Result::failure(friendlyAuthErrorMessage(auth_.controller().lastError()));
}

QCoro::Task<LoginActions::Result> AuthLoginActions::signIn(QString email, QString password) {
    const bool ok = co_await auth_.controller().signIn(email, password);
    co_return controllerOutcome(ok);
}

QCoro::Task<LoginActions::Result> AuthLoginActions::signUp(QString currencyCode, QString displayName,
                                                           QString email, bool isInvited, QString password,
                                                           QString studioName) {
    const bool ok =
        co_await auth_.controller().signUp(currencyCode, displayName, email, isInvited, password, studioName);
    co_return controllerOutcome(ok);
}

QCoro::Task<QJsonObject> AuthLoginActions::checkUserAuthStatus(QString email) {
    const auto repository = auth_.repository.peek();
    // With no repository, because there is no backend client, the e-mail is reported as unknown:
    // it does not exist, has no password and is not invited.
    if (!repository) co_return QJsonObject{{"exists", false}, {"has_password", false}, {"is_invited", false}};
    co_return co_await repository->checkUserAuthStatus(email);
}

QCoro::Task<LoginActions::Result> AuthLoginActions::sendPasswordResetOtp(QString email) {
    const auto repository = auth_.repository.peek();
    std::exception_ptr failure;
    try {
        // A missing repository is thrown as an error, so it takes the same catch path and message
        // lookup as a failed request.
        if (!repository) throw std::runtime_error("network: no backend client");
        co_await repository->sendPasswordResetOtp(email);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failure ? Result::failure(friendlyAuthErrorMessage(failure)) : Result::success();
}

QCoro::Task<LoginActions::Result>
AuthLoginActions::verifyRecoveryOtpAndSetNewPassword(QString email, QString newPassword, QString code) {
    const auto repository = auth_.repository.peek();
    // Cleared first, so a failed verification leaves no session from an earlier attempt for
    // signInAfterRecovery to adopt.
    recovered_.reset();
    std::exception_ptr failure;
    std::optional<backend::Session> session;
    try {
        if (!repository) throw std::runtime_error("network: no backend client");
        session = co_await repository->verifyRecoveryOtpAndSetNewPassword(email, newPassword, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return Result::failure(friendlyAuthErrorMessage(failure));
    recovered_ = std::move(session);
    co_return Result::success();
}

void AuthLoginActions::signInAfterRecovery() {
    const auto repository = auth_.repository.peek();
    if (!recovered_ || !repository) return;
    // std::exchange empties recovered_, so a kept session is adopted at most once even if this is
    // called again.
    const backend::Session session = *std::exchange(recovered_, std::nullopt);
    // The coroutine is started and not awaited, so this returns at once. Repository and session
    // are passed by value and live in the coroutine's own frame. A failed adoption is only logged.
    [](std::shared_ptr<AuthRepository> repo, backend::Session s) -> QCoro::Task<> {
        try {
            co_await repo->adoptRecoveredSession(std::move(s));
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[Recovery] Could not sign in: ") +
                                        QString::fromUtf8(e.what());
        }
    }(repository, session);
}

QCoro::Task<LoginActions::Result> AuthLoginActions::takeSessionFromLink(QString link) {
    const auto client = session_.client.peek();
    QString failure;
    try {
        if (!client) throw std::runtime_error("no backend client");
        co_await client->auth().getSessionFromUrl(QUrl(link));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // failure stays a null QString unless an exception was caught, so a null text stands for
    // success.
    co_return failure.isNull() ? Result::success() : Result::failure(failure);
}

void AuthLoginActions::holdInvitationSession(QString, QString link) {
    auth_.keepInvitationLinkSession(QUrl(link));
}

} // namespace nv
