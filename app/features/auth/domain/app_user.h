#pragma once

#include <QJsonObject>
#include <QString>

namespace nv::backend {
struct User;
}

namespace nv {

// The signed-in user's profile as the interface shows it.
struct AppUser {
    QString id;
    QString displayName;

    // The metadata's "display_name", else "full_name", else "name" (trimmed, when not
    // blank); otherwise the e-mail's local part, or "User" for an e-mail without "@".
    // A present name that is not text throws MalformedRowError.
    static AppUser fromSupabaseUser(const backend::User& user);
    static AppUser fromParts(const QString& id, const QString& email, const QJsonObject& metadata);

    // "AÖ" for "Ayşe Örnek", "A" for "ayşe", "U" for an empty name.
    QString initials() const;

    bool operator==(const AppUser&) const = default;
};

} // namespace nv
