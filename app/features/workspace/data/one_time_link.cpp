/*
 * Builds a POST to the backend's /auth/v1/otp endpoint from the client's base URL, adds an
 * optional percent-encoded redirect_to query, and sends the e-mail, the metadata and the
 * create_user flag as compact JSON. sendChecked turns a failed answer into a thrown backend error.
 */
#include "one_time_link.h"

#include <nv/backend/supabase_client.h>

#include <QJsonDocument>
#include <QUrlQuery>

namespace nv {

QCoro::Task<> requestOneTimeLink(backend::SupabaseClient& client, QString email, QJsonObject data,
                                 QString redirectTo, bool createUser) {
    backend::HttpRequest r;
    r.method = "POST";
    QUrl url = client.url();
    // Trailing slashes are removed first, so a base path such as "/api/" gives "/api/auth/v1/otp"
    // rather than a double slash.
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + QStringLiteral("/auth/v1/otp"));
    if (!redirectTo.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("redirect_to"),
                       QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
        // StrictMode keeps the encoded query exactly as built, so the redirect address stays a
        // single encoded value.
        url.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    r.url = url;
    r.setHeader("Content-Type", "application/json;charset=UTF-8");
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("data"), data);
    body.insert(QStringLiteral("create_user"), createUser);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_await client.auth().sendChecked(std::move(r), backend::Service::Auth);
}

} // namespace nv
