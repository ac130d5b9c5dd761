/*
 * Converts auth JSON into User and Session values and back, and names auth change events. It pulls
 * the tokens, code or error that an auth redirect link carries in its fragment or query, and reads
 * a JWT's payload claims without checking the signature. Session::fromJson rejects incomplete data
 * rather than returning a partial session.
 */
#include "nv/backend/session.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace nv::backend {

User User::fromJson(const QJsonObject& o) {
    User u;
    u.id = o.value(QLatin1String("id")).toString();
    u.email = o.value(QLatin1String("email")).toString();
    u.userMetadata = o.value(QLatin1String("user_metadata")).toObject();
    u.appMetadata = o.value(QLatin1String("app_metadata")).toObject();
    // Missing fields become empty strings or objects, and raw keeps the full object for fields not
    // copied out.
    u.raw = o;
    return u;
}

// Returns nullopt when either token is empty, expires_in is missing or not positive, or user is
// missing or empty. A missing expires_at is derived: with nowSecs 1000 and expires_in 3600,
// expiresAt is 4000.
std::optional<Session> Session::fromJson(const QJsonObject& o, qint64 nowSecs) {
    Session s;
    s.accessToken = o.value(QLatin1String("access_token")).toString();
    s.refreshToken = o.value(QLatin1String("refresh_token")).toString();
    s.expiresIn = o.value(QLatin1String("expires_in")).toInteger();
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || s.expiresIn <= 0) return std::nullopt;
    const QString tt = o.value(QLatin1String("token_type")).toString();
    // tokenType keeps its default unless the JSON names one.
    if (!tt.isEmpty()) s.tokenType = tt;
    s.expiresAt = o.value(QLatin1String("expires_at")).toInteger();
    if (s.expiresAt <= 0) s.expiresAt = nowSecs + s.expiresIn;
    const QJsonObject user = o.value(QLatin1String("user")).toObject();
    if (user.isEmpty()) return std::nullopt;
    s.user = User::fromJson(user);
    return s;
}

// expires_at is always written, so reading the JSON back keeps the same expiry instead of deriving
// it from a new now.
QJsonObject Session::toJson() const {
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},     {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},     {QStringLiteral("user"), user.toJson()},
    };
}

QString toString(AuthChangeEvent e) {
    switch (e) {
    case AuthChangeEvent::InitialSession: return QStringLiteral("INITIAL_SESSION");
    case AuthChangeEvent::SignedIn: return QStringLiteral("SIGNED_IN");
    case AuthChangeEvent::SignedOut: return QStringLiteral("SIGNED_OUT");
    case AuthChangeEvent::TokenRefreshed: return QStringLiteral("TOKEN_REFRESHED");
    case AuthChangeEvent::UserUpdated: return QStringLiteral("USER_UPDATED");
    case AuthChangeEvent::PasswordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
    }
    // Reached only for a value outside the enum, which yields an empty string.
    return {};
}

// Parameters from the fragment are read first and then the query, so the query wins on a duplicate
// key. Checks run in order: error fields, then access_token, then code. A link with none of them
// keeps the default kind.
AuthLink parseAuthLink(const QUrl& url) {
    QMap<QString, QString> p;
    auto take = [&p](const QString& encoded) {
        // Form encoding writes spaces as '+'; a literal plus arrives as %2B.
        QString e = encoded;
        // "a+b%2Bc" becomes "a%20b%2Bc" and then decodes to "a b+c".
        e.replace(QLatin1Char('+'), QStringLiteral("%20"));
        const QUrlQuery q(e);
        for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) p.insert(k, v);
    };
    if (url.hasFragment()) take(url.fragment(QUrl::FullyEncoded));
    if (url.hasQuery()) take(url.query(QUrl::FullyEncoded));

    AuthLink link;
    link.type = p.value(QStringLiteral("type"));
    // An empty value counts as absent.
    const auto has = [&p](const char* k) { return !p.value(QLatin1String(k)).isEmpty(); };

    if (has("error") || has("error_code") || has("error_description")) {
        link.kind = AuthLink::Kind::Error;
        link.error = p.value(QStringLiteral("error"));
        link.errorCode = p.value(QStringLiteral("error_code"));
        link.errorDescription = p.value(QStringLiteral("error_description"));
        return link;
    }
    if (has("access_token")) {
        static const QStringList accepted{QStringLiteral("invite"), QStringLiteral("magiclink"),
                                          QStringLiteral("recovery"), QStringLiteral("signup")};
        link.accessToken = p.value(QStringLiteral("access_token"));
        link.refreshToken = p.value(QStringLiteral("refresh_token"));
        // toLongLong yields 0 for a missing or non-numeric value.
        link.expiresIn = p.value(QStringLiteral("expires_in")).toLongLong();
        link.expiresAt = p.value(QStringLiteral("expires_at")).toLongLong();
        // Tokens with any other type, including none, are marked Refused but still carried in the
        // link.
        link.kind = accepted.contains(link.type) ? AuthLink::Kind::Implicit : AuthLink::Kind::Refused;
        return link;
    }
    if (has("code")) {
        link.kind = AuthLink::Kind::Pkce;
        link.code = p.value(QStringLiteral("code"));
        return link;
    }
    return link;
}

// Only the middle segment is decoded, as unpadded base64url. A token without exactly three
// dot-separated parts, or a payload that is not a JSON object, gives an empty object.
QJsonObject jwtPayload(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) return {};
    const QByteArray json = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding |
                                                                            QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(json).object();
}

} // namespace nv::backend
