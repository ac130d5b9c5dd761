/*
 * Fetches a receipt's bytes for preview after checking that its stored address belongs to this
 * backend's receipt bucket. It asks the storage service for a signed address, checks that one too,
 * then downloads it with redirects off, a timeout and a size cap. Every refusal or failure is
 * thrown as `AppError`.
 */
#include "receipt_downloader.h"

#include "receipt_storage_service.h"

#include "core/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace nv {

ReceiptDownloader::ReceiptDownloader(std::shared_ptr<ReceiptStorageService> receipts)
    : receipts_(std::move(receipts)), nam_(std::make_unique<QNetworkAccessManager>()) {}

ReceiptDownloader::~ReceiptDownloader() = default;

QString ReceiptDownloader::statusError(int status) {
    // Builds the text thrown for any HTTP status other than 200, for example 404 inside the fixed
    // wording.
    return QStringLiteral("Sunucu ") + QString::number(status) + QStringLiteral(" durum kodu döndürdü");
}

bool ReceiptDownloader::accepts(const QString& address) const {
    return receipts_ && receipts_->isReceiptAddress(address);
}

QCoro::Task<QByteArray> ReceiptDownloader::fetch(QString address) {
    // The address is checked before anything is signed, so a foreign address never reaches the
    // storage service.
    if (!accepts(address)) throw AppError(ReceiptStorageService::kInvalidAddress);
    const QUrl signedAddress = co_await receipts_->signedUrl(address);
    if (!receipts_->isReceiptAddress(signedAddress.toString(QUrl::FullyEncoded)))
        throw AppError(ReceiptStorageService::kInvalidAddress);
    QNetworkRequest request(signedAddress);
    // With manual redirects a 3xx answer is not followed; it reaches the status check below and
    // fails as a non-200 status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30000);
    QPointer<QNetworkReply> reply = nam_->get(request);
    // Aborts as soon as more than `kMaxBytes` have arrived, so an oversized file is not read to
    // the end.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes) reply->abort();
    });
    co_await reply.data();
    // The reply is deleted later on every exit path below, including the throws.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came (timeout, abort, connection failure), so the network
    // error text is used.
    if (status == 0) throw AppError(reply->errorString());
    if (status != 200) throw AppError(statusError(status));
    if (reply->error() != QNetworkReply::NoError) throw AppError(reply->errorString());
    QByteArray bytes = reply->readAll();
    // A second size check, for a body whose progress reports did not trigger the abort.
    if (bytes.size() > kMaxBytes) throw AppError(QStringLiteral("Dosya çok büyük."));
    co_return bytes;
}

} // namespace nv
