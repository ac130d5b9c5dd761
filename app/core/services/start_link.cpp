/*
 * Turns the start link into a StartLink. The invitation signs are tested first, then the presence
 * of an access token, and any other text with a scheme is plain. extractEmailFromUri splits the
 * token on dots, decodes the second part as base64url JSON and takes its "email" string. Every
 * failure inside it is thrown as std::runtime_error, then caught at the end, logged and turned
 * into no value.
 */
#include "start_link.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace nv {

namespace {

// The fragment, for example "#access_token=x&type=invite", is parsed as a query string and kept
// fully encoded, so param() decodes it exactly once.
QUrlQuery fragmentQuery(const QUrl& url) { return QUrlQuery(url.fragment(QUrl::FullyEncoded)); }

// Query values decoded as forms are: "%20" and "+" both mean a space.
QString param(const QUrlQuery& q, const QString& key) {
    // Example: "a+b%2Bc" becomes "a%20b%2Bc", then "a b+c". A literal plus survives only when it
    // was percent-encoded.
    QString raw = q.queryItemValue(key, QUrl::FullyEncoded);
    raw.replace(u'+', QStringLiteral("%20"));
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

} // namespace

std::optional<QString> extractEmailFromUri(const QUrl& url) {
    try {
        QString token = param(fragmentQuery(url), QStringLiteral("access_token"));
        // The fragment wins; the query is searched only when the fragment holds no token.
        if (token.isEmpty()) token = param(QUrlQuery(url), QStringLiteral("access_token"));
        if (token.isEmpty()) return std::nullopt;
        const QStringList parts = token.split(u'.');
        if (parts.size() < 2) throw std::runtime_error("the token has fewer than two parts");
        // With AbortOnBase64DecodingErrors, a bad character makes the result test false instead of
        // decoding partially. *decoded is the decoded bytes.
        const auto decoded = QByteArray::fromBase64Encoding(
            parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                        QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw std::runtime_error("the token payload is not base64url");
        QJsonParseError error{};
        // A parse error leaves the document null, which the isObject test also rejects.
        const auto doc = QJsonDocument::fromJson(*decoded, &error);
        if (!doc.isObject()) throw std::runtime_error("the token payload is not a JSON object");
        const QJsonValue email = doc.object().value(QStringLiteral("email"));
        if (!email.isString()) throw std::runtime_error("the token has no e-mail");
        return email.toString();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DeepLink] Error extracting email from token: " +
                                    QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

StartLink classifyStartLink(const std::optional<QString>& link) {
    StartLink out;
    // An absent or blank link gives Kind::None with an empty URL.
    if (!link || link->trimmed().isEmpty()) return out;
    // StrictMode rejects malformed input instead of repairing it, so isValid() below can fail.
    const QUrl url(link->trimmed(), QUrl::StrictMode);
    // A text without a scheme is not a link we act on.
    if (!url.isValid() || url.scheme().isEmpty()) return out;
    out.url = url;
    const QUrlQuery query(url);
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    const QString host = url.host().toLower();
    const QString path = url.path();
    // A substring test: "access_token" anywhere in the decoded fragment counts, even with no value
    // after it.
    out.carriesSession = fragment.contains(QLatin1String("access_token")) ||
                         query.hasQueryItem(QStringLiteral("access_token"));

    const bool invitation = path.contains(QLatin1String("invite")) || host == QLatin1String("invite") ||
                            query.hasQueryItem(QStringLiteral("studio")) ||
                            fragment.contains(QLatin1String("type=invite")) ||
                            param(query, QStringLiteral("type")) == QLatin1String("invite");
    // Invitation is decided before the session test, so an invitation that carries a token is
    // still Kind::Invitation, with carriesSession also true.
    if (invitation) {
        out.kind = StartLink::Kind::Invitation;
        out.email = param(query, QStringLiteral("email"));
        // The token is decoded only when the query has no email. A failure leaves the email empty.
        if (out.email.isEmpty()) out.email = extractEmailFromUri(url).value_or(QString());
        out.studio = param(query, QStringLiteral("studio"));
        if (out.studio.isEmpty()) out.studio = QStringLiteral("Studio");
        out.invitedBy = param(query, QStringLiteral("invited_by"));
        return out;
    }
    // Authentication links fill no email, studio, invitedBy or signup.
    if (out.carriesSession) {
        out.kind = StartLink::Kind::Authentication;
        return out;
    }
    out.kind = StartLink::Kind::Plain;
    out.email = param(query, QStringLiteral("email"));
    // Like the invitation test, this matches "signup" anywhere in the path, for example
    // "/account/signup".
    out.signup = path.contains(QLatin1String("signup")) || host == QLatin1String("signup");
    return out;
}

} // namespace nv
