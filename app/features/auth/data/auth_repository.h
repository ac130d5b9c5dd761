#pragma once

#include <nv/backend/auth_client.h>

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// The session an invitation link carried (tokens from its address fragment): the proof
// that the person completing an invited sign-up owns the address.
struct InvitationLinkSession {
    QString accessToken;
    QString refreshToken;
    QString email; // from the token's claims

    // The session in an authentication link's fragment or query; none when it carries no tokens.
    static std::optional<InvitationLinkSession> fromLink(const QUrl& link);
    bool operator==(const InvitationLinkSession&) const = default;
};

// Every call to the backend's authentication service made by the login flows.
// Backend errors pass through unchanged.
class AuthRepository {
public:
    explicit AuthRepository(std::shared_ptr<backend::SupabaseClient> client);

    QCoro::Task<backend::AuthResponse> signInWithPassword(QString email, QString password);
    QCoro::Task<backend::AuthResponse> signUp(QString currencyCode, QString displayName, QString email,
                                              bool isInvited, QString password, QString studioName);
    // With a link session for the same address: sets the password and the name with that
    // session, removes a duplicate studio, and only then signs in with it. A refused
    // password leaves nobody signed in. Without one the account is not touched: a
    // one-time sign-in link is mailed and InviteVerificationSentError is thrown.
    QCoro::Task<backend::AuthResponse>
    completeInvitedUserSignup(QString displayName, QString email, QString password,
                              std::optional<InvitationLinkSession> linkSession = std::nullopt);
    // {"exists", "has_password", "is_invited", "studio_name"?}; never fails.
    QCoro::Task<QJsonObject> checkUserAuthStatus(QString email);
    QCoro::Task<> sendPasswordResetOtp(QString email);
    // Verifies the code and sets the new password with the code's session, which is
    // answered without signing in: adoptRecoveredSession() does that once the outcome has
    // been shown. A refused password leaves nobody signed in.
    QCoro::Task<backend::Session> verifyRecoveryOtpAndSetNewPassword(QString email, QString newPassword,
                                                                     QString token);
    QCoro::Task<> adoptRecoveredSession(backend::Session session);
    QCoro::Task<backend::User> updateDisplayName(QString name);

    // Deletes the signed-in user's own studios named exactly (ignoring case) like a studio
    // that invited `email`; logs and swallows its errors.
    // `accessToken`: the session to act as (empty: the signed-in one).
    QCoro::Task<> removeDuplicateWorkspaces(QString email, QString userId, QString accessToken = {});

    // The metadata a sign-up carries.
    static QJsonObject signUpMetadata(const QString& currencyCode, const QString& displayName, bool isInvited,
                                      const QString& studioName);
    // A text matched literally by a LIKE pattern ("%", "_" and "\" escaped).
    static QString escapeLikePattern(const QString& text);

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
