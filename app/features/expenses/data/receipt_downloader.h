#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace nv {

class ReceiptStorageService;

// Where the receipt preview gets a receipt's bytes from. Screens only ever pass the
// address an expense row stores; an address that is not this backend's receipt address
// is refused before anything is fetched.
class ReceiptSource {
public:
    virtual ~ReceiptSource() = default;
    // Whether `address` names a receipt of this backend (and so may be fetched).
    virtual bool accepts(const QString& address) const = 0;
    // The whole file. Throws AppError: a refused address (ReceiptStorageService::kInvalidAddress),
    // "Sunucu <status> durum kodu döndürdü" for an answer other than 200, or a network failure.
    virtual QCoro::Task<QByteArray> fetch(QString address) = 0;
};

// Reads a receipt through a short-lived signed address that the storage service makes
// from the stored one; the signed address is checked to lie on the same backend too,
// and redirects are not followed.
class ReceiptDownloader final : public ReceiptSource {
public:
    explicit ReceiptDownloader(std::shared_ptr<ReceiptStorageService> receipts);
    ~ReceiptDownloader() override;

    bool accepts(const QString& address) const override;
    QCoro::Task<QByteArray> fetch(QString address) override;

    static constexpr qint64 kMaxBytes = 50 * 1024 * 1024; // receipts are single images or short PDFs
    static QString statusError(int status);               // "Sunucu <status> durum kodu döndürdü"

private:
    std::shared_ptr<ReceiptStorageService> receipts_;
    std::unique_ptr<QNetworkAccessManager> nam_;
};

} // namespace nv
