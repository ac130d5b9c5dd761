/*
 * Runs the login screen's operations through the base controller's run(), keeping the thrown
 * exception for friendlyAuthErrorMessage. Each public method hands a lambda to track(). track()
 * clears the last error, records any exception while letting it propagate to run(), and answers
 * run()'s success flag. Sign-up adds a second path for invited accounts the backend reports as
 * already registered.
 */
#include "auth_controller.h"

#include "auth_state.h"

#include "core/errors.h"

#include <nv/backend/error.h>

namespace nv {

namespace {

// Reads the current repository without subscribing. A missing backend client throws AppError,
// which track() records like any other failure.
std::shared_ptr<AuthRepository> repositoryOf(AuthState& s) {
    auto repo = s.repository.peek();
    if (!repo) throw AppError(QStringLiteral("The backend is not available."));
    return repo;
}

// Backend errors are matched on message plus code; any other exception on its what() text.
bool isAlreadyRegistered(const std::exception& e) {
    QString text;
    if (const auto* b = dynamic_cast<const backend::BackendError*>(&e))
        text = b->message() + u' ' + b->code();
    else text = QString::fromUtf8(e.what());
    text = text.toLower();
    return text.contains(u"already registered") || text.contains(u"user_already_exists");
}

} // namespace

AuthController::AuthController(AuthState& state, QObject* parent) : ActionController(parent), state_(state) {
    // The screens' first look at the state: done, without error.
    status.set(state::ActionStatus::idle());
}

template <typename F>
QCoro::Task<bool> AuthController::track(F op) {
    // Cleared first, so a failure in this run never reports an earlier error.
    lastError_ = nullptr;
    // The error object is kept before the base class turns it into the status text.
    const bool ok = co_await run([this, &op]() -> QCoro::Task<> {
        try {
            co_await op();
        } catch (...) {
            lastError_ = std::current_exception();
            throw;
        }
    });
    // Reset again on success, so lastError() is null whenever the answer is true.
    if (ok) lastError_ = nullptr;
    co_return ok;
}

// The operations are plain functions handing a lambda to track(): a coroutine that
// captures its own parameters in a lambda trips GCC 12 into destroying them twice.
QCoro::Task<bool> AuthController::signIn(QString email, QString password) {
    return track([this, email, password]() -> QCoro::Task<> {
        co_await repositoryOf(state_)->signInWithPassword(email, password);
    });
}

QCoro::Task<bool> AuthController::signUp(QString currencyCode, QString displayName, QString email,
                                         bool isInvited, QString password, QString studioName) {
    return track([=, this]() -> QCoro::Task<> {
        const auto repo = repositoryOf(state_);
        std::exception_ptr signUpError;
        try {
            co_await repo->signUp(currencyCode, displayName, email, isInvited, password, studioName);
            co_return;
        } catch (const std::exception& e) {
            // Any error other than "already registered" goes straight back to track().
            if (!isAlreadyRegistered(e)) throw;
            signUpError = std::current_exception();
        }
        // Example: an invited address without a password gives is_invited true and has_password
        // false, so the invited completion runs. Any other combination rethrows the original
        // sign-up error.
        const QJsonObject status = co_await repo->checkUserAuthStatus(email);
        const bool invited = status.value(QStringLiteral("is_invited")).toBool(false);
        const bool hasPassword = status.value(QStringLiteral("has_password")).toBool(false);
        if (!invited || hasPassword) std::rethrow_exception(signUpError);
        // This throws InviteVerificationSentError when no matching link session was kept. The
        // stored session is therefore cleared only after a completion succeeded.
        co_await repo->completeInvitedUserSignup(displayName, email, password,
                                                 state_.invitationLinkSession.peek());
        state_.invitationLinkSession.set(std::nullopt);
    });
}

QCoro::Task<bool> AuthController::updateDisplayName(QString name) {
    return track([this, name]() -> QCoro::Task<> { co_await repositoryOf(state_)->updateDisplayName(name); });
}

} // namespace nv
