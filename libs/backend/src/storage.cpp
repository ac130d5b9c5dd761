/*
 * Builds HTTP requests for object-storage bucket operations and URLs for public objects. The
 * operations are upload, bulk remove, signed URL and authenticated download. The build functions
 * only assemble requests. Each public coroutine method pairs one with a run helper that sends it
 * through AuthClient::sendChecked and parses the reply. Every object URL comes from objectUrl,
 * which percent-encodes each path segment on its own.
 */
#include "nv/backend/storage.h"

#include "nv/backend/auth_client.h"
#include "nv/backend/postgrest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nv::backend {

QString cleanStoragePath(const QString& path) {
    // Drops empty segments, so "/a//b/" becomes "a/b" and an empty path stays empty.
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

StorageBucket::StorageBucket(AuthClient* gateway, QUrl storageUrl, QString bucket)
    : m_gateway(gateway), m_storageUrl(std::move(storageUrl)), m_bucket(std::move(bucket)) {}

QUrl StorageBucket::objectUrl(const QString& prefix, const QString& path) const {
    // Each path segment is encoded on its own so that folders stay folders.
    QStringList segs{m_bucket};
    segs.append(cleanStoragePath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    QByteArray encoded;
    for (const QString& s : segs) encoded += '/' + QUrl::toPercentEncoding(s);
    QByteArray base = m_storageUrl.toEncoded();
    if (base.endsWith('/')) base.chop(1);
    return QUrl::fromEncoded(base + "/object" + (prefix.isEmpty() ? QByteArray() : '/' + prefix.toUtf8()) +
                                 (path.isNull() ? '/' + QUrl::toPercentEncoding(m_bucket) : encoded),
                             QUrl::StrictMode);
}

HttpRequest StorageBucket::buildUpload(const QString& path, const QByteArray& bytes,
                                       const QString& contentType, bool upsert) const {
    HttpRequest r;
    r.method = "POST";
    r.url = objectUrl({}, path);
    r.setHeader("Content-Type", contentType.toUtf8());
    r.setHeader("cache-control", "max-age=3600");
    r.setHeader("x-upsert", upsert ? "true" : "false");
    r.body = bytes;
    return r;
}

HttpRequest StorageBucket::buildRemove(const QStringList& paths) const {
    HttpRequest r;
    r.method = "DELETE";
    // The object paths travel in the JSON body as "prefixes" rather than in the URL.
    r.url = objectUrl({}, QString());
    r.setHeader("Content-Type", "application/json");
    QJsonArray prefixes;
    for (const QString& p : paths) prefixes.append(p);
    r.body =
        QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), prefixes}}).toJson(QJsonDocument::Compact);
    return r;
}

HttpRequest StorageBucket::buildSignedUrl(const QString& path, int expiresInSeconds) const {
    HttpRequest r;
    r.method = "POST";
    // Signing takes the "sign" prefix; the expiry is sent in seconds in the body.
    r.url = objectUrl(QStringLiteral("sign"), path);
    r.setHeader("Content-Type", "application/json");
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), expiresInSeconds}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

HttpRequest StorageBucket::buildDownload(const QString& path) const {
    HttpRequest r;
    r.method = "GET";
    // Downloads use the "authenticated" prefix, so they go through the gateway with credentials,
    // unlike getPublicUrl.
    r.url = objectUrl(QStringLiteral("authenticated"), path);
    return r;
}

QUrl StorageBucket::getPublicUrl(const QString& path) const {
    return objectUrl(QStringLiteral("public"), path);
}

namespace {
QJsonObject objectOf(const HttpResponse& res) {
    // Any reply body that is not a JSON object throws a Parse error carrying the HTTP status.
    const QJsonValue v = parseJsonValue(res.body, Service::Storage);
    if (!v.isObject())
        throw BackendError(ErrorKind::Parse, Service::Storage,
                           QStringLiteral("the storage service sent an unexpected answer"), {}, res.status);
    return v.toObject();
}

// Takes the request and strings by value, so they live in the coroutine frame after the public
// method returns its task.
QCoro::Task<UploadResult> runUpload(AuthClient* gw, HttpRequest r, QString bucket, QString path) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Storage);
    const QJsonObject o = objectOf(res);
    UploadResult out;
    out.path = path;
    out.fullPath = o.value(QLatin1String("Key")).toString();
    // When the reply lacks Key, the full path is rebuilt: bucket docs with path a/b.txt gives
    // docs/a/b.txt.
    if (out.fullPath.isEmpty()) out.fullPath = bucket + QLatin1Char('/') + path;
    out.id = o.value(QLatin1String("Id")).toString();
    co_return out;
}

QCoro::Task<QJsonArray> runRemove(AuthClient* gw, HttpRequest r) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Storage);
    // A reply that is not an array yields an empty array.
    co_return parseJsonValue(res.body, Service::Storage).toArray();
}

QCoro::Task<QUrl> runSign(AuthClient* gw, HttpRequest r, QUrl storageUrl) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Storage);
    const QJsonObject o = objectOf(res);
    QString signedPath = o.value(QLatin1String("signedURL")).toString();
    // Both capitalisations of the field are accepted.
    if (signedPath.isEmpty()) signedPath = o.value(QLatin1String("signedUrl")).toString();
    if (signedPath.isEmpty())
        throw BackendError(ErrorKind::Parse, Service::Storage,
                           QStringLiteral("the answer carries no signed address"), {}, res.status);
    // Absolute http or https addresses are returned as they are.
    if (signedPath.startsWith(QLatin1String("http"))) co_return QUrl(signedPath);
    QByteArray base = storageUrl.toEncoded();
    if (base.endsWith('/')) base.chop(1);
    co_return QUrl::fromEncoded(base + signedPath.toUtf8());
}

QCoro::Task<QByteArray> runDownload(AuthClient* gw, HttpRequest r) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Storage);
    // The body is returned raw, without parsing.
    co_return res.body;
}
} // namespace

QCoro::Task<UploadResult> StorageBucket::upload(QString path, QByteArray bytes, QString contentType,
                                                bool upsert) const {
    // The raw path goes to the builder, where objectUrl cleans it. The result records the cleaned
    // form.
    return runUpload(m_gateway, buildUpload(path, bytes, contentType, upsert), m_bucket,
                     cleanStoragePath(path));
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths) const {
    return runRemove(m_gateway, buildRemove(paths));
}

QCoro::Task<QUrl> StorageBucket::createSignedUrl(QString path, int expiresInSeconds) const {
    return runSign(m_gateway, buildSignedUrl(path, expiresInSeconds), m_storageUrl);
}

QCoro::Task<QByteArray> StorageBucket::download(QString path) const {
    return runDownload(m_gateway, buildDownload(path));
}

} // namespace nv::backend
