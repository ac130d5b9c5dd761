#pragma once

#include <QJsonObject>
#include <QObject>

#include <QCoro/QCoroTask>

namespace nv {

// What the login screen asks of the authentication feature. Results carry the
// friendly Turkish text of a failure, ready to show.
class LoginActions : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool ok = true;
        QString error; // friendly text when !ok
        static Result success() { return {}; }
        static Result failure(QString text) { return {false, std::move(text)}; }
    };

    using QObject::QObject;
    ~LoginActions() override = default;

    // True while an operation of the authentication controller runs.
    virtual bool isBusy() const = 0;

    virtual QCoro::Task<Result> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<Result> signUp(QString currencyCode, QString displayName, QString email,
                                       bool isInvited, QString password, QString studioName) = 0;
    // "exists", "has_password", "is_invited", "studio_name"; never fails.
    virtual QCoro::Task<QJsonObject> checkUserAuthStatus(QString email) = 0;
    virtual QCoro::Task<Result> sendPasswordResetOtp(QString email) = 0;
    // Verifies the code and sets the new password; nobody is signed in yet, so the
    // outcome can be shown first.
    virtual QCoro::Task<Result> verifyRecoveryOtpAndSetNewPassword(QString email, QString newPassword,
                                                                   QString code) = 0;
    // Signs in with the session of the last successful recovery (once).
    virtual void signInAfterRecovery() {}
    // An authentication link: the backend client takes the session from it.
    virtual QCoro::Task<Result> takeSessionFromLink(QString link) = 0;
    // An invitation link that carries a session: kept aside (not signed in) as the
    // proof of the invited e-mail for completing the sign-up.
    virtual void holdInvitationSession(QString email, QString link) = 0;

signals:
    void busyChanged(bool busy);
};

} // namespace nv
