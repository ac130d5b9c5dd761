/*
 * Storage objects in one bucket: StorageClient keeps the gateway and the storage service URL, and
 * from(bucket) hands out a StorageBucket value carrying both plus the bucket name, with no request
 * made. Each build method produces a plain HttpRequest value, while the async methods upload,
 * remove, sign or download and return the service's answer; getPublicUrl only forms a URL.
 */
#pragma once

#include "nv/backend/http.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

namespace nv::backend {

class AuthClient;

struct UploadResult {
    QString path;     // inside the bucket
    QString fullPath; // "<bucket>/<path>"
    QString id;
};

// client.storage().from(bucket)
class StorageBucket {
public:
    StorageBucket(AuthClient* gateway, QUrl storageUrl, QString bucket);

    HttpRequest buildUpload(const QString& path, const QByteArray& bytes, const QString& contentType,
                            bool upsert) const;
    HttpRequest buildRemove(const QStringList& paths) const;
    HttpRequest buildSignedUrl(const QString& path, int expiresInSeconds) const;
    HttpRequest buildDownload(const QString& path) const;

    QCoro::Task<UploadResult> upload(QString path, QByteArray bytes,
                                     QString contentType = QStringLiteral("application/octet-stream"),
                                     bool upsert = false) const;
    // Returns the removed objects as the service lists them.
    QCoro::Task<QJsonArray> remove(QStringList paths) const;
    QCoro::Task<QUrl> createSignedUrl(QString path, int expiresInSeconds) const;
    QCoro::Task<QByteArray> download(QString path) const; // with the caller's token
    QUrl getPublicUrl(const QString& path) const;         // no request

private:
    QUrl objectUrl(const QString& prefix, const QString& path) const;

    // A plain pointer that nothing here owns, so the AuthClient must outlive every bucket made
    // from it.
    AuthClient* m_gateway;
    QUrl m_storageUrl;
    QString m_bucket;
};

class StorageClient {
public:
    StorageClient(AuthClient* gateway, QUrl storageUrl)
        : m_gateway(gateway), m_storageUrl(std::move(storageUrl)) {}
    StorageBucket from(const QString& bucket) const { return {m_gateway, m_storageUrl, bucket}; }

private:
    // Copied unchanged into each bucket that from() returns, so every bucket shares this gateway
    // and URL.
    AuthClient* m_gateway;
    QUrl m_storageUrl;
};

// Cleans a storage path: no leading or trailing slash, no empty folders.
QString cleanStoragePath(const QString& path);

} // namespace nv::backend
