/*
 * Stores, removes and signs receipt files in the "receipts" bucket through the shared backend
 * client. Object paths start with the studio id, then the upload time in milliseconds from `clock`
 * and the sanitized file name. `isReceiptAddress` accepts only addresses on the client's storage
 * host, under a known object route, whose path names exactly one object. `signedUrl` and the
 * downloader rely on that check before anything is fetched. `deleteReceipt` also requires the
 * path's first segment to be the given studio id.
 */
#include "receipt_storage_service.h"

#include "core/errors.h"

#include <nv/backend/supabase_client.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace nv {

const QString ReceiptStorageService::kBucket = QStringLiteral("receipts");
const QString ReceiptStorageService::kUploadFailedPrefix = QStringLiteral("Fiş yüklenemedi: ");
const QString ReceiptStorageService::kInvalidAddress =
    QStringLiteral("Fiş adresi bu sunucunun fiş deposuna ait değil.");

namespace {

// The segment that separates a storage address's route from the object path inside the bucket.
const QString kMarker = QStringLiteral("/receipts/");

// No empty, "." or ".." segment, so a path names exactly one object.
bool plainObjectPath(const QString& path) {
    // Examples: "ws1/a.png" passes; "ws1//a.png", "ws1/./a.png", "ws1/../a.png" and "" fail.
    if (path.isEmpty()) return false;
    for (const QString& seg : path.split(u'/'))
        if (seg.isEmpty() || seg == u"." || seg == u"..") return false;
    return true;
}

QString errorText(const std::exception& e) {
    const QString s = QString::fromUtf8(e.what());
    // Exceptions with an empty `what()` still give a readable reason in logs and in the rethrown
    // error.
    return s.isEmpty() ? QStringLiteral("Unknown error") : s;
}

} // namespace

ReceiptStorageService::ReceiptStorageService(std::shared_ptr<backend::SupabaseClient> client)
    : clock([] { return QDateTime::currentMSecsSinceEpoch(); }), client_(std::move(client)) {}

QString ReceiptStorageService::sanitizeFileName(const QString& fileName) {
    QString out;
    out.reserve(fileName.size());
    for (const QChar c : fileName) {
        const char16_t u = c.unicode();
        // Works per UTF-16 unit, so "fiş 1.pdf" becomes "fi__1.pdf": both the non-ASCII letter and
        // the space become "_". The length is unchanged.
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'.' || u == u'_' || u == u'-';
        out.append(keep ? c : QChar(u'_'));
    }
    return out;
}

QString ReceiptStorageService::objectPath(const QString& workspaceId, qint64 epochMs,
                                          const QString& fileName) {
    // Example: studio "ws1", 1000 ms, name "a b.png" gives "ws1/1000_a_b.png".
    return workspaceId + u'/' + QString::number(epochMs) + u'_' + sanitizeFileName(fileName);
}

QString ReceiptStorageService::objectPathFromAddress(const QString& address) {
    const QStringList pieces = address.split(kMarker);
    // Text without the marker is returned whole, so a bare object path passes through unchanged.
    if (pieces.size() < 2) return address;
    // Rejoining the remaining pieces restores any later "/receipts/" inside the object path
    // itself.
    QString path = pieces.mid(1).join(kMarker);
    const qsizetype query = path.indexOf(u'?');
    if (query >= 0) path.truncate(query);
    // Example: ".../object/public/receipts/ws1/x%20y.png?t=1" gives "ws1/x y.png".
    return QUrl::fromPercentEncoding(path.toUtf8());
}

QString ReceiptStorageService::contentTypeFor(const QString& fileName) {
    // Only the extension is consulted (`MatchExtension`), never file contents, so this works for
    // names that do not exist on disk.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
}

bool ReceiptStorageService::isReceiptAddress(const QString& address) const {
    if (!client_) return false;
    const QUrl url(address, QUrl::StrictMode);
    const QUrl base = client_->storageUrl();
    // Scheme and host match without regard to case. Ports are compared with 443 or 80 filled in
    // when absent, so an explicit ":443" on https still matches. Any user info is rejected.
    if (!url.isValid() || url.scheme().toLower() != base.scheme().toLower() ||
        url.host().toLower() != base.host().toLower() ||
        url.port(url.scheme() == u"https" ? 443 : 80) != base.port(base.scheme() == u"https" ? 443 : 80) ||
        !url.userInfo().isEmpty())
        return false;
    QString storagePath = base.path(QUrl::FullyEncoded);
    // A trailing slash on the base path is dropped so the prefix built below has no double slash.
    if (storagePath.endsWith(u'/')) storagePath.chop(1);
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype at = path.indexOf(kMarker);
    if (at < 0) return false;
    const QString prefix = path.left(at);
    // The part before the first marker must be exactly the storage path plus "/object" plus one of
    // these routes. With base path "/storage/v1", "/storage/v1/object/sign" is accepted.
    static const QStringList kinds{QString(), QStringLiteral("/public"), QStringLiteral("/sign"),
                                   QStringLiteral("/authenticated")};
    bool known = false;
    for (const QString& kind : kinds)
        known = known || prefix == storagePath + QStringLiteral("/object") + kind;
    // The decoded object path must also be plain, so an encoded ".." or an empty segment is
    // refused here.
    return known && plainObjectPath(objectPathFromAddress(address));
}

QCoro::Task<QString> ReceiptStorageService::uploadReceipt(std::optional<QByteArray> fileBytes,
                                                          QString fileName, std::optional<QString> filePath,
                                                          QString workspaceId) {
    QString failure;
    try {
        if (!client_) throw AppError(QStringLiteral("The backend is not available."));
        // The object name is fixed from `clock` before the file is read, so the stored name
        // reflects the upload start.
        const QString path = objectPath(workspaceId, clock(), fileName);
        QByteArray bytes;
        // A non-empty path to an existing file wins over `fileBytes`. A missing file falls back to
        // the bytes if given, and fails otherwise.
        if (filePath && !filePath->isEmpty()) {
            QFile file(*filePath);
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
                bytes = file.readAll();
            } else if (!fileBytes) {
                throw AppError(QStringLiteral("Local file does not exist at: ") + *filePath);
            } else {
                bytes = *fileBytes;
            }
        } else if (!fileBytes) {
            throw AppError(QStringLiteral("Neither valid filePath nor fileBytes was provided."));
        } else {
            bytes = *fileBytes;
        }
        const QString type = contentTypeFor(fileName);
        const backend::StorageBucket bucket = client_->storage().from(kBucket);
        co_await bucket.upload(path, bytes, type, false);
        // The answer is the bucket's public-style address for the path, which `isReceiptAddress`
        // later accepts through its "/public" route.
        co_return bucket.getPublicUrl(path).toString(QUrl::FullyEncoded);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Every failure inside the try, including backend errors from the awaited upload, is logged
    // once and rethrown with `kUploadFailedPrefix`.
    qWarning().noquote() << QStringLiteral("[ERROR] [ReceiptStorageService] uploadReceipt failed: ") +
                                failure;
    throw AppError(kUploadFailedPrefix + failure);
}

QCoro::Task<bool> ReceiptStorageService::deleteReceipt(QString receiptUrl, QString workspaceId) {
    const QString path = objectPathFromAddress(receiptUrl);
    // The path's first segment must equal the studio id. "ws1/1_a.png" is refused for studio
    // "ws2", and so is any path when the id is empty.
    if (!plainObjectPath(path) || workspaceId.isEmpty() || path.section(u'/', 0, 0) != workspaceId) {
        qWarning().noquote() << QStringLiteral(
                                    "[WARN] [ReceiptStorageService] Not deleting a receipt outside the "
                                    "expense's studio: ") +
                                    path;
        co_return false;
    }
    QString failure;
    try {
        if (!client_) throw AppError(QStringLiteral("The backend is not available."));
        qDebug().noquote() << QStringLiteral("[ReceiptStorageService] Deleting receipt from storage: ") +
                                  path;
        const QStringList paths{path};
        const backend::StorageBucket bucket = client_->storage().from(kBucket);
        // The backend's answer is only logged; reaching this point counts as success whatever the
        // array holds.
        const QJsonArray removed = co_await bucket.remove(paths);
        qDebug().noquote() << QStringLiteral("[ReceiptStorageService] Deletion result: ") +
                                  QString::fromUtf8(QJsonDocument(removed).toJson(QJsonDocument::Compact));
        co_return true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    qWarning().noquote() << QStringLiteral("[WARN] [ReceiptStorageService] deleteReceipt failed: ") + failure;
    co_return false;
}

QCoro::Task<QUrl> ReceiptStorageService::signedUrl(QString receiptUrl, int expiresInSeconds) {
    // `isReceiptAddress` answers false without a client, so `client_` is set past this check. The
    // object path is signed only after the whole address passes.
    if (!isReceiptAddress(receiptUrl)) throw AppError(kInvalidAddress);
    const QString path = objectPathFromAddress(receiptUrl);
    const backend::StorageBucket bucket = client_->storage().from(kBucket);
    co_return co_await bucket.createSignedUrl(path, expiresInSeconds);
}

} // namespace nv
