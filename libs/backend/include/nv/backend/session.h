#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace nv::backend {

struct User {
    QString id;
    QString email;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
    QJsonObject raw; // the whole user object as the backend sent it

    static User fromJson(const QJsonObject& o);
    QJsonObject toJson() const { return raw; }
    bool operator==(const User& other) const { return raw == other.raw; }
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0; // seconds, as issued
    qint64 expiresAt = 0; // unix seconds
    User user;

    // Accepts a token answer {access_token, refresh_token, expires_in, expires_at?, user};
    // nullopt when it holds no complete session.
    static std::optional<Session> fromJson(const QJsonObject& o, qint64 nowSecs);
    QJsonObject toJson() const;
    bool isExpired(qint64 nowSecs, qint64 marginSecs = 0) const { return expiresAt <= nowSecs + marginSecs; }
    bool operator==(const Session& other) const = default;
};

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

QString toString(AuthChangeEvent e); // "INITIAL_SESSION", "SIGNED_IN", ...

struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
};

// What an authentication link delivered to the program carries.
struct AuthLink {
    enum class Kind {
        None,     // nothing for the authentication service
        Implicit, // tokens in the fragment or query
        Pkce,     // a code to exchange
        Error,    // the service reported an error
        Refused,  // tokens of a link type we do not take
    };
    Kind kind = Kind::None;
    QString type; // invite, magiclink, recovery, signup, ...
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;
    QString code;
    QString error;
    QString errorCode;
    QString errorDescription;
};

// Reads an authentication link's parameters; query parameters win over fragment ones.
AuthLink parseAuthLink(const QUrl& url);

// Decodes the payload of a JSON Web Token without checking its signature.
QJsonObject jwtPayload(const QString& token);

} // namespace nv::backend
