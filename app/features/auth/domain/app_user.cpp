/*
 * Builds the interface's user profile from a backend user's id, e-mail and metadata, and derives
 * avatar initials from the resulting display name.
 */
#include "app_user.h"

#include "core/records/row_reader.h"
#include "features/workspace/domain/workspace_member_model.h"

#include <nv/backend/session.h>

namespace nv {

AppUser AppUser::fromSupabaseUser(const backend::User& user) {
    return fromParts(user.id, user.email, user.userMetadata);
}

AppUser AppUser::fromParts(const QString& id, const QString& email, const QJsonObject& metadata) {
    constexpr const char* rec = "user metadata";
    // Computed up front. section() takes everything before the first "@", so "a@b@c" falls back to
    // "a".
    const QString fallback = email.contains(u'@') ? email.section(u'@', 0, 0) : QStringLiteral("User");
    std::optional<QString> name = rows::optionalText(metadata, QStringLiteral("display_name"), rec);
    if (!name) name = rows::optionalText(metadata, QStringLiteral("full_name"), rec);
    if (!name) name = rows::optionalText(metadata, QStringLiteral("name"), rec);
    AppUser u;
    u.id = id;
    u.displayName = name && !name->trimmed().isEmpty() ? name->trimmed() : fallback;
    return u;
}

QString AppUser::initials() const {
    // A blank name gives "U" without calling nameInitials.
    if (displayName.trimmed().isEmpty()) return QStringLiteral("U");
    return nameInitials(displayName);
}

} // namespace nv
