#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace nv {

class PdfPagePreview;
class ReceiptSource;
class Spinner;

// The receipt of an expense: an image inline, a PDF as a card with its first page drawn
// below it (page navigation, zoom), download to a file the user chooses and opening in
// the system's viewer. Everything goes through the receipt source, so only this
// backend's receipt addresses are ever fetched, through signed addresses; the stored
// address itself is never handed to the operating system.
class ReceiptPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // The operating system's part, replaceable in tests.
    struct Platform {
        // The save dialog: answers the chosen path, or empty when cancelled.
        std::function<QString(QWidget* parent, const QString& proposedName)> chooseSavePath;
        // Hands a local file to its default viewer.
        std::function<bool(const QUrl& file)> openUrl;
        // Where "Sistemde Aç" writes the copy it opens.
        QString tempDir;
    };
    static Platform& platform();

    enum class Preview { Loading, Image, Pdf, Failed };

    ReceiptPreviewDialog(std::shared_ptr<ReceiptSource> source, const QString& title,
                         const QString& receiptUrl, QWidget* parent = nullptr);
    ~ReceiptPreviewDialog() override;

    using QDialog::show;
    // Opens the dialog (deleted when closed) and returns at once.
    static ReceiptPreviewDialog* show(QWidget* parent, std::shared_ptr<ReceiptSource> source,
                                      const QString& title, const QString& receiptUrl);

    bool isPdf() const { return pdf_; }
    QString fileName() const { return fileName_; }
    Preview preview() const { return preview_; }
    bool isDownloading() const { return downloading_; }
    QString statusText() const { return status_; }

    QPushButton* downloadButton() const { return download_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* closeButton() const { return close_; }
    PdfPagePreview* pdfView() const { return pdfView_; }
    QLabel* imageView() const { return image_; }
    QLabel* failureLabel() const { return failureText_; }

    // "İndir" / "PDF'i İndir"; a second call while one runs does nothing.
    QCoro::Task<> downloadFile();
    // "Sistemde Aç" / "PDF'i Aç": a temporary copy opened with the default viewer.
    QCoro::Task<> openInSystemViewer();

    static const QString kImageFailed; // "Fiş görseli yüklenemedi."
    static const QString kPdfFailed;   // the inline page could not be drawn

signals:
    void previewSettled(); // the preview shows an image, a page or its failure

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildHeader(const QString& title);
    QWidget* buildPdfCard();
    QWidget* buildBody();
    QWidget* buildFooter();
    QCoro::Task<> loadPreview();
    QCoro::Task<QByteArray> bytes(); // the previewed bytes, or a fresh fetch
    void showPreviewFailure(const QString& text);
    void setStatus(const QString& text);
    void setDownloading(bool downloading);
    void fitImage();

    std::shared_ptr<ReceiptSource> source_;
    QString address_;
    QString fileName_;
    bool pdf_ = false;
    Preview preview_ = Preview::Loading;
    QByteArray bytes_;
    QImage picture_;
    bool downloading_ = false;
    QString status_;

    QStackedWidget* body_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* image_ = nullptr;
    PdfPagePreview* pdfView_ = nullptr;
    QWidget* failure_ = nullptr;
    QLabel* failureText_ = nullptr;
    QPushButton* pdfOpen_ = nullptr;
    QPushButton* pdfDownload_ = nullptr;
    Spinner* footerSpinner_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace nv
