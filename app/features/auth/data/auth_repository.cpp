/*
 * Wraps the backend client's authentication, table and RPC calls behind the login flows'
 * operations. The invited path reuses the sign-up metadata shape and works with a session rebuilt
 * from an invitation link's tokens. With that session it updates the user and prunes duplicate
 * studios using that session's token, and only then adopts the session as the signed-in one.
 * Recovery is split the same way: verifyRecoveryOtpAndSetNewPassword returns a session that
 * adoptRecoveredSession must be given later. checkUserAuthStatus falls back from one RPC to
 * another and never throws, and removeDuplicateWorkspaces swallows its own errors.
 */
#include "auth_repository.h"

#include "features/auth/domain/auth_errors.h"
#include "features/workspace/data/one_time_link.h"
#include "features/workspace/domain/invitation_email.h"

#include <nv/backend/supabase_client.h>

#include <QDebug>
#include <QJsonArray>

namespace nv {

// Only an implicit-grant link carrying both tokens qualifies. The e-mail comes from the access
// token's payload, so a token without a non-empty "email" claim also yields no session. The
// server's own view of the address is checked again in completeInvitedUserSignup.
std::optional<InvitationLinkSession> InvitationLinkSession::fromLink(const QUrl& link) {
    const backend::AuthLink parsed = backend::parseAuthLink(link);
    if (parsed.kind != backend::AuthLink::Kind::Implicit || parsed.accessToken.isEmpty() ||
        parsed.refreshToken.isEmpty())
        return std::nullopt;
    InvitationLinkSession s;
    s.accessToken = parsed.accessToken;
    s.refreshToken = parsed.refreshToken;
    s.email = backend::jwtPayload(parsed.accessToken).value(QStringLiteral("email")).toString();
    if (s.email.isEmpty()) return std::nullopt;
    return s;
}

AuthRepository::AuthRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

// An invited sign-up, or one with a blank studio name, carries only the trimmed name plus
// has_invite as the string "true", not a boolean. Example: isInvited=false and studioName="  Ada "
// give {display_name, studio_name:"Ada", currency_code}. studioName="  " gives {display_name,
// has_invite:"true"}.
QJsonObject AuthRepository::signUpMetadata(const QString& currencyCode, const QString& displayName,
                                           bool isInvited, const QString& studioName) {
    QJsonObject data;
    data.insert(QStringLiteral("display_name"), displayName.trimmed());
    if (!isInvited && !studioName.trimmed().isEmpty()) {
        data.insert(QStringLiteral("studio_name"), studioName.trimmed());
        data.insert(QStringLiteral("currency_code"), currencyCode.trimmed());
    } else {
        data.insert(QStringLiteral("has_invite"), QStringLiteral("true"));
    }
    return data;
}

// Puts a backslash before each backslash, percent sign and underscore, so a LIKE or ILIKE pattern
// matches them literally. The reserve leaves room for four escapes. Example: "50%_off" becomes
// "50\%\_off"; empty input gives an empty string.
QString AuthRepository::escapeLikePattern(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
        out += c;
    }
    return out;
}

// Only the e-mail is trimmed; leading or trailing spaces in the password stay part of it.
QCoro::Task<backend::AuthResponse> AuthRepository::signInWithPassword(QString email, QString password) {
    co_return co_await client_->auth().signInWithPassword(email.trimmed(), password);
}

QCoro::Task<backend::AuthResponse> AuthRepository::signUp(QString currencyCode, QString displayName,
                                                          QString email, bool isInvited, QString password,
                                                          QString studioName) {
    const QJsonObject data = signUpMetadata(currencyCode, displayName, isInvited, studioName);
    co_return co_await client_->auth().signUp(email.trimmed(), password, data);
}

QCoro::Task<backend::AuthResponse>
AuthRepository::completeInvitedUserSignup(QString displayName, QString email, QString password,
                                          std::optional<InvitationLinkSession> linkSession) {
    const QString address = email.trimmed().toLower();
    // No link session, or one for another address, takes the mail-a-link path, which always ends
    // by throwing, so this call returns no response.
    if (!linkSession || linkSession->email.trimmed().toLower() != address) {
        // No proof of the address: leave the account alone and mail a sign-in link.
        const QJsonObject status = co_await checkUserAuthStatus(address);
        // The studio from the status (empty when the RPC gave none) goes into the deep link that
        // the mail points to.
        const QString studio = status.value(QStringLiteral("studio_name")).toString();
        co_await requestOneTimeLink(*client_, address, QJsonObject(),
                                    invitation_mail::invitationDeepLink(address, studio, QString()), false);
        throw InviteVerificationSentError();
    }

    // The link's session does everything before it becomes the signed-in one: a refused
    // password (server policy, network) must not leave a signed-in account without one.
    backend::Session session =
        co_await client_->auth().sessionFromTokens(linkSession->accessToken, linkSession->refreshToken);
    // The backend's answer about who owns the tokens is checked again. A mismatch throws the same
    // error without mailing anything.
    if (session.user.email.trimmed().toLower() != address) throw InviteVerificationSentError();

    backend::UserAttributes attributes;
    attributes.password = password;
    QJsonObject data;
    data.insert(QStringLiteral("display_name"), displayName.trimmed());
    data.insert(QStringLiteral("has_invite"), QStringLiteral("true"));
    attributes.data = data;
    // The link session is passed explicitly, so the password and name change is made as that user.
    // A refusal throws here, before adoptSession, and the client's current session is never
    // replaced.
    session.user = co_await client_->auth().updateUser(attributes, session);

    // Uses the link's access token before adoption. Its failures are only logged inside, so
    // cleanup problems never stop the sign-up.
    co_await removeDuplicateWorkspaces(address, session.user.id, session.accessToken);
    // Only now does the link session become the client's current one, announced as a sign-in.
    co_await client_->auth().adoptSession(session, backend::AuthChangeEvent::SignedIn);
    co_return backend::AuthResponse{session, session.user};
}

// For each pending invitation of the address, finds the user's own studios whose name matches the
// inviting studio's and deletes every one except the invited studio itself. The ILIKE query only
// narrows the rows; the exact lower-cased comparison decides. Any exception ends the whole loop
// and is only logged, so studios after the failing step are left as they are.
QCoro::Task<> AuthRepository::removeDuplicateWorkspaces(QString email, QString userId, QString accessToken) {
    try {
        const QJsonArray invitations = co_await client_->from(QStringLiteral("workspace_invitations"))
                                           .select(QStringLiteral("workspace_id, workspaces(studio_name)"))
                                           .eq(QStringLiteral("email"), email.trimmed().toLower())
                                           .eq(QStringLiteral("status"), QStringLiteral("pending"))
                                           .withAccessToken(accessToken)
                                           .execute();
        for (const QJsonValue& iv : invitations) {
            const QJsonObject inv = iv.toObject();
            const QString studioName = inv.value(QStringLiteral("workspaces"))
                                           .toObject()
                                           .value(QStringLiteral("studio_name"))
                                           .toString();
            // Invitations whose joined studio has no name are skipped, since there is nothing to
            // match against.
            if (studioName.trimmed().isEmpty()) continue;
            const QString name = studioName.trimmed();
            // The REST interface reads "*" as a wildcard too; the exact comparison below keeps
            // the match literal whatever the pattern admits.
            QString pattern = escapeLikePattern(name);
            // Example: "Ada*Games" becomes the pattern "Ada_Games", which matches both "Ada*Games"
            // and "AdaXGames". The name check below keeps only the first.
            pattern.replace(u'*', u'_');
            const QJsonArray own = co_await client_->from(QStringLiteral("workspaces"))
                                       .select(QStringLiteral("id, studio_name"))
                                       .eq(QStringLiteral("user_id"), userId)
                                       .ilike(QStringLiteral("studio_name"), pattern)
                                       .withAccessToken(accessToken)
                                       .execute();
            const QString invitedId = inv.value(QStringLiteral("workspace_id")).toString();
            for (const QJsonValue& wv : own) {
                const QJsonObject w = wv.toObject();
                const QString id = w.value(QStringLiteral("id")).toString();
                // The studio the invitation is for is never deleted, even when it matches.
                if (id == invitedId) continue;
                // Lower-casing both names makes "ADA games" and "Ada Games" count as the same
                // studio.
                if (w.value(QStringLiteral("studio_name")).toString().toLower() != name.toLower()) continue;
                co_await client_->from(QStringLiteral("workspaces"))
                    .remove()
                    .eq(QStringLiteral("id"), id)
                    .withAccessToken(accessToken)
                    .execute();
                qInfo().noquote() << QStringLiteral(
                                         "[AuthRepository] Removed auto-created duplicate workspace: ") +
                                         id;
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[AuthRepository] Duplicate workspace cleanup error: ") +
                                    QString::fromUtf8(e.what());
    }
}

// Tries check_user_auth_status first and returns its object unchanged when it answers with one. A
// non-object answer or a failure falls through to check_user_exists_by_email. That fallback
// reports has_password equal to exists, is_invited as false, and no studio_name; if it fails too,
// every flag is false. Example: the first RPC fails and the second returns true, giving
// {exists:true, has_password:true, is_invited:false}.
QCoro::Task<QJsonObject> AuthRepository::checkUserAuthStatus(QString email) {
    QJsonObject params;
    params.insert(QStringLiteral("email_to_check"), email.trimmed());
    try {
        const QJsonValue v = co_await client_->rpc(QStringLiteral("check_user_auth_status"), params);
        if (v.isObject()) co_return v.toObject();
    } catch (const std::exception&) {}
    bool exists = false;
    try {
        const QJsonValue v = co_await client_->rpc(QStringLiteral("check_user_exists_by_email"), params);
        exists = v.isBool() && v.toBool();
    } catch (const std::exception&) {
        exists = false;
    }
    QJsonObject status;
    status.insert(QStringLiteral("exists"), exists);
    // Assuming a password here, together with is_invited false, makes AuthController::signUp
    // rethrow the original already-registered error rather than attempt an invited completion.
    status.insert(QStringLiteral("has_password"), exists);
    status.insert(QStringLiteral("is_invited"), false);
    co_return status;
}

QCoro::Task<> AuthRepository::sendPasswordResetOtp(QString email) {
    co_await client_->auth().resetPasswordForEmail(email.trimmed());
}

QCoro::Task<backend::Session>
AuthRepository::verifyRecoveryOtpAndSetNewPassword(QString email, QString newPassword, QString token) {
    // The code is verified as a recovery OTP. E-mail and code are both trimmed, so a pasted code
    // with surrounding spaces still verifies.
    backend::Session session = co_await client_->auth().verifyOtpSession(email.trimmed(), token.trimmed(),
                                                                         backend::OtpType::Recovery);
    backend::UserAttributes attributes;
    attributes.password = newPassword;
    // The updated user replaces session.user, so the session handed back already carries the new
    // record.
    session.user = co_await client_->auth().updateUser(attributes, session);
    co_return session;
}

QCoro::Task<> AuthRepository::adoptRecoveredSession(backend::Session session) {
    // Announced as a password recovery rather than a plain sign-in.
    co_await client_->auth().adoptSession(std::move(session), backend::AuthChangeEvent::PasswordRecovery);
}

// Only display_name is sent. Unlike the invited and recovery paths, no session argument is passed
// to updateUser.
QCoro::Task<backend::User> AuthRepository::updateDisplayName(QString name) {
    backend::UserAttributes attributes;
    QJsonObject data;
    data.insert(QStringLiteral("display_name"), name.trimmed());
    attributes.data = data;
    co_return co_await client_->auth().updateUser(attributes);
}

} // namespace nv
