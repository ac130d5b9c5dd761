/*
 * Turns a membership row into a WorkspaceMemberModel and derives the name and initials the member
 * list shows. fromMap takes the e-mail from user_email or email and the name from display_name,
 * full_name or name, drops the placeholder "user", and falls back first to a name built from the
 * e-mail, then to a fixed label. effectiveName and initials repeat the placeholder check on the
 * stored fields, so a model filled in by hand gets the same fallback as one read from a row.
 */
#include "workspace_member_model.h"

#include "core/records/row_reader.h"

#include <QRegularExpression>

namespace nv {

namespace {

const QString kFallbackName = QStringLiteral("Stüdyo Üyesi");

// Compared after trimming and lower-casing, so " User " and "USER" count as the placeholder too.
bool isPlaceholder(const QString& s) { return s.trimmed().toLower() == u"user"; }

// The first user-perceived character, keeping surrogate pairs together.
QString firstChar(const QString& s) {
    if (s.isEmpty()) return {};
    // Only surrogate pairs are kept whole; a base letter followed by a combining mark yields the
    // base letter alone.
    if (s.size() >= 2 && s.at(0).isHighSurrogate()) return s.left(2);
    return s.left(1);
}

} // namespace

QString nameInitials(const QString& name) {
    const QString trimmed = name.trimmed();
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    // Splitting the trimmed name on runs of whitespace: "ada  lovelace" gives two parts and "AL",
    // "ada" gives "A", and an empty name gives one empty part and so an empty result.
    const QStringList parts = trimmed.split(ws);
    if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
        return (firstChar(parts[0]) + firstChar(parts[1])).toUpper();
    return firstChar(trimmed).toUpper();
}

QString nameFromEmail(const QString& email) {
    // Only the part before the first '@' is used; an address without '@' is taken whole as the
    // local part.
    const QString local = email.section(u'@', 0, 0);
    QString spaced = local;
    spaced.replace(u'.', u' ').replace(u'_', u' ').replace(u'-', u' ');
    QStringList words;
    // Each word gets its first character upper-cased and the rest kept as typed: "jane_DOE" gives
    // "Jane DOE".
    for (const QString& w : spaced.split(u' ', Qt::SkipEmptyParts))
        words << firstChar(w).toUpper() + w.mid(firstChar(w).size());
    const QString joined = words.join(u' ');
    // A local part made only of separators, such as "._", leaves no words, so the raw local part
    // is returned instead of an empty name.
    return joined.isEmpty() ? local : joined;
}

WorkspaceMemberModel WorkspaceMemberModel::fromMap(const QJsonObject& map) {
    constexpr const char* rec = "WorkspaceMemberModel";
    WorkspaceMemberModel m;
    m.id = rows::requiredText(map, QStringLiteral("id"), rec);
    m.userId = rows::requiredText(map, QStringLiteral("user_id"), rec);
    rows::requiredText(map, QStringLiteral("workspace_id"), rec);

    // user_email is preferred; the plain email key is consulted only when user_email yields
    // nothing.
    std::optional<QString> rawEmail = rows::optionalText(map, QStringLiteral("user_email"), rec);
    if (!rawEmail) rawEmail = rows::optionalText(map, QStringLiteral("email"), rec);
    const QString emailText = rawEmail.value_or(QString());
    // The stored e-mail loses the placeholder, while emailText keeps it so the name fallback below
    // can still see it.
    m.email = isPlaceholder(emailText) ? QString() : emailText;

    std::optional<QString> name = rows::optionalText(map, QStringLiteral("display_name"), rec);
    if (!name) name = rows::optionalText(map, QStringLiteral("full_name"), rec);
    if (!name) name = rows::optionalText(map, QStringLiteral("name"), rec);
    // The first name key that yields a value wins even when blank, so a blank display_name does
    // not fall to full_name. A blank or placeholder name then uses the e-mail: "jane.doe@x" gives
    // "Jane Doe", text without '@' is shown as it stands, and no e-mail gives the fixed label.
    if (name && !name->trimmed().isEmpty() && !isPlaceholder(*name)) {
        m.displayName = name->trimmed();
    } else if (!emailText.isEmpty() && emailText.contains(u'@')) {
        m.displayName = nameFromEmail(emailText);
    } else if (!emailText.isEmpty()) {
        // Reached when the raw e-mail is the placeholder: m.email is already empty, and the name
        // becomes the fixed label rather than "user".
        m.displayName = isPlaceholder(emailText) ? kFallbackName : emailText;
    } else {
        m.displayName = kFallbackName;
    }

    m.role = rows::optionalText(map, QStringLiteral("role"), rec).value_or(m.role);
    // A non-map "permissions" (for example null) falls back to the role's defaults.
    const QJsonValue perms = map.value(QStringLiteral("permissions"));
    m.permissions = perms.isObject() ? WorkspacePermissions::fromMap(perms.toObject(), m.role)
                                     : WorkspacePermissions::fromRole(m.role);
    m.createdAt = rows::dateTimeOr(map, QStringLiteral("created_at"), QDateTime::currentDateTime(), rec);
    return m;
}

// Both candidates are trimmed before testing, so a whitespace-only display name falls through to
// the e-mail, and a placeholder in either is skipped.
QString WorkspaceMemberModel::effectiveName() const {
    const QString n = displayName.trimmed();
    if (!n.isEmpty() && !isPlaceholder(n)) return n;
    const QString e = email.trimmed();
    if (!e.isEmpty() && !isPlaceholder(e)) return e;
    return kFallbackName;
}

QString WorkspaceMemberModel::initials() const { return nameInitials(effectiveName()); }

} // namespace nv
