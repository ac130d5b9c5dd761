#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Receipt files of expenses in the private bucket "receipts", at
// "<studio id>/<ms>_<sanitized name>". The expense row stores the object's address on
// this backend (it contains "/receipts/" before the object path); reading goes through
// short-lived signed addresses made from it.
class ReceiptStorageService {
public:
    explicit ReceiptStorageService(std::shared_ptr<backend::SupabaseClient> client);

    // Uploads the file at `filePath` when it exists, else `fileBytes`; answers the address
    // to store. Throws AppError "Fiş yüklenemedi: <reason>" on any failure.
    QCoro::Task<QString> uploadReceipt(std::optional<QByteArray> fileBytes, QString fileName,
                                       std::optional<QString> filePath, QString workspaceId);
    // Removes the object named by a stored address (or a bare object path), only when the
    // object lies in `workspaceId`'s folder. Answers whether the removal completed; never throws.
    QCoro::Task<bool> deleteReceipt(QString receiptUrl, QString workspaceId);
    // A signed address for reading a stored receipt (preview, download, open). Throws
    // AppError for an address that is not this backend's receipt address.
    QCoro::Task<QUrl> signedUrl(QString receiptUrl, int expiresInSeconds = kSignedUrlSeconds);

    // Whether `address` is an object address of this backend's "receipts" bucket.
    bool isReceiptAddress(const QString& address) const;

    // Every character other than an ASCII letter, digit, ".", "_" or "-" becomes "_".
    static QString sanitizeFileName(const QString& fileName);
    static QString objectPath(const QString& workspaceId, qint64 epochMs, const QString& fileName);
    // The object path of a stored address: the text after the first "/receipts/", up to
    // any "?", percent-decoded. Text without "/receipts/" is taken as the path itself.
    static QString objectPathFromAddress(const QString& address);
    // The content type by the name's extension; unknown ones are application/octet-stream.
    static QString contentTypeFor(const QString& fileName);

    // Milliseconds since the epoch for object names; replaceable in tests.
    std::function<qint64()> clock;

    static const QString kBucket; // "receipts"
    static constexpr int kSignedUrlSeconds = 300;
    static const QString kUploadFailedPrefix; // "Fiş yüklenemedi: "
    static const QString kInvalidAddress;     // the refusal of a foreign address

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
