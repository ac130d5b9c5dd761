/*
 * Shows one expense receipt in a modal dialog. The constructor lays out a header, a stacked body
 * and a footer, then starts loadPreview. loadPreview fetches the bytes through the receipt source,
 * switches the stack to an image, an inline PDF page or a failure card, and emits previewSettled
 * once one of them is shown. The fetched bytes are kept in bytes_ for downloadFile and
 * openInSystemViewer, which fetch again only when the preview got none. The operating-system side
 * (save dialog, default viewer, temporary folder) goes through the shared Platform. Each coroutine
 * stops after an await once the dialog is gone.
 */
#include "receipt_preview_dialog.h"

#include "pdf_page_preview.h"

#include "core/config/app_colors.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/expenses/data/receipt_downloader.h"
#include "features/expenses/data/receipt_storage_service.h"
#include "features/expenses/domain/receipt_rules.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>

#include <stdexcept>

namespace nv {

const QString ReceiptPreviewDialog::kImageFailed = QStringLiteral("Fiş görseli yüklenemedi.");
const QString ReceiptPreviewDialog::kPdfFailed = QStringLiteral("PDF önizlemesi oluşturulamadı.");

namespace {

// Indices into body_. They hold only because buildBody adds the four pages in exactly this order:
// loading, image, PDF, failure.
enum Page { LoadingPage, ImagePage, PdfPage, FailurePage };

// Turns a caught exception into notice text. An empty what() becomes a fixed fallback, so the text
// after the notice's colon is never blank.
QString errorText(const std::exception& e) {
    const QString s = QString::fromUtf8(e.what());
    return s.isEmpty() ? QStringLiteral("Unknown error") : s;
}

// Builds the buttons of the footer and the PDF card. The variant is set as a dynamic property. The
// icon is tinted with the body text colour for "outline" and with the accent colour otherwise.
// autoDefault is off so that Enter in the dialog does not start a download or an open.
QPushButton* footerButton(const QString& text, const QString& icon, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    if (variant) b->setProperty("variant", variant);
    if (!icon.isEmpty())
        b->setIcon(materialIcon(
            icon, colors::color(qstrcmp(variant, "outline") == 0 ? colors::textBody : colors::accent), 18));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Built once, on first call, as a function-local static. It is returned by reference, so a test
// can swap chooseSavePath or openUrl or move tempDir, and every later dialog uses the change. The
// default save dialog proposes the name inside the user's Downloads folder.
ReceiptPreviewDialog::Platform& ReceiptPreviewDialog::platform() {
    static Platform p{
        [](QWidget* parent, const QString& proposed) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            return QFileDialog::getSaveFileName(parent, QStringLiteral("Eki Kaydet"),
                                                QDir(folder).filePath(proposed));
        },
        [](const QUrl& file) { return QDesktopServices::openUrl(file); },
        QDir::temp().filePath(QStringLiteral("nortavale-receipts")),
    };
    return p;
}

// fileName_ and pdf_ are derived from the address before any widget exists, because the window
// title, header, body and footer all branch on them.
ReceiptPreviewDialog::ReceiptPreviewDialog(std::shared_ptr<ReceiptSource> source, const QString& title,
                                           const QString& receiptUrl, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), address_(receiptUrl),
      fileName_(receiptFileName(receiptUrl)), pdf_(isPdfReceipt(receiptUrl)) {
    setObjectName(QStringLiteral("receiptPreviewDialog"));
    setModal(true);
    setProperty("dialog", true);
    setWindowTitle(pdf_ ? QStringLiteral("PDF Belge Eki") : QStringLiteral("Görsel Fiş / Fatura Eki"));
    setMinimumWidth(420);
    setMaximumSize(720, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(title));
    column->addWidget(buildBody(), 1);
    column->addWidget(buildFooter());
    // The default size is the maximum. With a parent it is the parent window's size less 40
    // pixels, kept within 420..720 wide and 420..760 high. A 1000x600 window gives 720x560; a
    // 400-pixel-wide one gives 420 wide.
    int width = 720, height = 760;
    if (parent) {
        const QSize room = parent->window()->size();
        width = qBound(420, room.width() - 40, 720);
        height = qBound(420, room.height() - 40, 760);
    }
    resize(width, height);
    // Started last, once body_ and failureText_ exist, since it switches pages straight away and
    // can show the failure page before any fetch. The task is not awaited here.
    loadPreview();
}

ReceiptPreviewDialog::~ReceiptPreviewDialog() = default;

ReceiptPreviewDialog* ReceiptPreviewDialog::show(QWidget* parent, std::shared_ptr<ReceiptSource> source,
                                                 const QString& title, const QString& receiptUrl) {
    // Parented to the top-level window, so the constructor sizes the dialog from that window.
    // open() shows it window-modal and returns at once. WA_DeleteOnClose deletes it when closed,
    // which is why the coroutines check a QPointer after each await.
    auto* d =
        new ReceiptPreviewDialog(std::move(source), title, receiptUrl, parent ? parent->window() : nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

QWidget* ReceiptPreviewDialog::buildHeader(const QString& title) {
    auto* box = new QWidget(this);
    auto* head = new QHBoxLayout(box);
    head->setContentsMargins(28, 24, 18, 16);
    head->setSpacing(12);
    head->addWidget(makeIconBadge(pdf_ ? QStringLiteral("picture_as_pdf") : QStringLiteral("image"),
                                  pdf_ ? "danger" : "accent", box),
                    0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = new QLabel(windowTitle(), box);
    heading->setObjectName(QStringLiteral("receiptPreviewTitle"));
    heading->setProperty("textStyle", "title");
    auto* line = new QLabel(box);
    line->setObjectName(QStringLiteral("receiptPreviewSubtitle"));
    line->setProperty("tone", "secondary");
    // The subtitle is the caller's title plus the file name, or the file name alone when the title
    // is empty. It is elided once to 560 pixels, with the full text kept in the tooltip.
    const QString text = title.isEmpty() ? fileName_ : title + QStringLiteral(" • ") + fileName_;
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, 560));
    line->setToolTip(text);
    line->setMinimumWidth(1);
    titles->addWidget(heading);
    titles->addWidget(line);
    head->addLayout(titles, 1);
    auto* close = new QPushButton(QStringLiteral("close"), box);
    close->setObjectName(QStringLiteral("receiptPreviewClose"));
    close->setProperty("variant", "ghost");
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    close->setFixedSize(34, 34);
    close->setAutoDefault(false);
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    // This button rejects the dialog, while the footer's Kapat accepts it.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    return box;
}

// Built only for PDF receipts. Its buttons do the same as the footer's open and download, and
// pdfDownload_ is disabled together with download_ while a download runs.
QWidget* ReceiptPreviewDialog::buildPdfCard() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("receiptPdfCard"));
    card->setProperty("callout", "neutral");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(
        new IconTile(QStringLiteral("picture_as_pdf"), colors::color(colors::danger), 44, 26, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(fileName_, card);
    name->setObjectName(QStringLiteral("receiptPdfName"));
    name->setProperty("textStyle", "strong");
    name->setWordWrap(true);
    // Caps the name at two lines plus 4 pixels, so a long file name wraps instead of making the
    // card taller.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    auto* kind = new QLabel(QStringLiteral("Taşınabilir Belge Biçimi (PDF)"), card);
    kind->setProperty("tone", "secondary");
    texts->addWidget(name);
    texts->addWidget(kind);
    row->addLayout(texts, 1);
    pdfOpen_ = footerButton(QStringLiteral("PDF'i Aç"), QStringLiteral("visibility"), "outline", card);
    pdfOpen_->setObjectName(QStringLiteral("receiptPdfOpen"));
    pdfDownload_ = footerButton(QStringLiteral("PDF'i İndir"), QStringLiteral("download"), "outline", card);
    pdfDownload_->setObjectName(QStringLiteral("receiptPdfDownload"));
    connect(pdfOpen_, &QPushButton::clicked, this, [this] { openInSystemViewer(); });
    connect(pdfDownload_, &QPushButton::clicked, this, [this] { downloadFile(); });
    row->addWidget(pdfOpen_);
    row->addWidget(pdfDownload_);
    return card;
}

QWidget* ReceiptPreviewDialog::buildBody() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(28, 0, 28, 0);
    column->setSpacing(12);
    // The PDF card sits above the stacked pages, so it stays visible whether the inline page loads
    // or fails.
    if (pdf_) column->addWidget(buildPdfCard());

    body_ = new QStackedWidget(box);
    body_->setObjectName(QStringLiteral("receiptPreviewBody"));
    auto* loading = new QWidget(body_);
    auto* lc = new QVBoxLayout(loading);
    spinner_ = new Spinner(36, loading);
    lc->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(loading);

    image_ = new QLabel(body_);
    image_->setObjectName(QStringLiteral("receiptImage"));
    image_->setAlignment(Qt::AlignCenter);
    // A 1x1 minimum keeps the pixmap from fixing the label's minimum size, so the dialog can
    // shrink and fitImage can scale down.
    image_->setMinimumSize(1, 1);
    body_->addWidget(image_);

    pdfView_ = new PdfPagePreview(body_);
    body_->addWidget(pdfView_);

    auto* failurePage = new QWidget(body_);
    auto* fc = new QVBoxLayout(failurePage);
    failure_ = new QFrame(failurePage);
    failure_->setObjectName(QStringLiteral("receiptPreviewFailure"));
    failure_->setProperty("callout", "neutral");
    auto* inner = new QVBoxLayout(failure_);
    inner->setContentsMargins(28, 22, 28, 22);
    inner->setSpacing(8);
    inner->addWidget(
        new IconLabel(QStringLiteral("broken_image"), colors::color(colors::textMuted), 40, failure_), 0,
        Qt::AlignHCenter);
    failureText_ = new QLabel(failure_);
    failureText_->setObjectName(QStringLiteral("receiptPreviewFailureText"));
    failureText_->setProperty("tone", "secondary");
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setWordWrap(true);
    inner->addWidget(failureText_);
    fc->addStretch(1);
    fc->addWidget(failure_, 0, Qt::AlignHCenter);
    fc->addStretch(1);
    body_->addWidget(failurePage);
    column->addWidget(body_, 1);
    return box;
}

QWidget* ReceiptPreviewDialog::buildFooter() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(28, 14, 28, 20);
    row->setSpacing(8);
    footerSpinner_ = new Spinner(16, box);
    footerSpinner_->hide();
    statusLabel_ = new QLabel(box);
    statusLabel_->setObjectName(QStringLiteral("receiptStatus"));
    statusLabel_->setProperty("tone", "secondary");
    row->addWidget(footerSpinner_);
    row->addWidget(statusLabel_, 1);
    open_ = footerButton(QStringLiteral("Sistemde Aç"), QStringLiteral("open_in_new"), "text", box);
    open_->setObjectName(QStringLiteral("receiptOpen"));
    download_ = footerButton(QStringLiteral("İndir"), QStringLiteral("download"), "text", box);
    download_->setObjectName(QStringLiteral("receiptDownload"));
    close_ = new QPushButton(QStringLiteral("Kapat"), box);
    close_->setObjectName(QStringLiteral("receiptCloseButton"));
    close_->setAutoDefault(false);
    close_->setCursor(Qt::PointingHandCursor);
    connect(open_, &QPushButton::clicked, this, [this] { openInSystemViewer(); });
    connect(download_, &QPushButton::clicked, this, [this] { downloadFile(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(open_);
    row->addWidget(download_);
    row->addWidget(close_);
    return box;
}

// A missing source, or one that refuses the address, gets the failure page without any fetch. Any
// exception from the fetch is reduced to the generic failure text.
QCoro::Task<> ReceiptPreviewDialog::loadPreview() {
    body_->setCurrentIndex(LoadingPage);
    if (!source_ || !source_->accepts(address_)) {
        showPreviewFailure(pdf_ ? kPdfFailed : kImageFailed);
        co_return;
    }
    const QPointer<ReceiptPreviewDialog> self(this);
    QByteArray fetched;
    bool ok = true;
    try {
        fetched = co_await source_->fetch(address_);
    } catch (const std::exception&) {
        ok = false;
    }
    // The dialog may have been closed and deleted while the fetch was pending. Nothing of it is
    // touched then.
    if (!self) co_return;
    if (!ok) {
        showPreviewFailure(pdf_ ? kPdfFailed : kImageFailed);
        co_return;
    }
    // Kept so that download and open need no second fetch.
    bytes_ = fetched;
    if (!pdf_) {
        // Image receipts are decoded whole. Bytes Qt cannot read as an image give a null image and
        // the image failure text.
        picture_ = QImage::fromData(bytes_);
        if (picture_.isNull()) {
            showPreviewFailure(kImageFailed);
            co_return;
        }
        preview_ = Preview::Image;
        body_->setCurrentIndex(ImagePage);
        fitImage();
        emit previewSettled();
        co_return;
    }
    // Connected before load, because load may report ready() or failed() at once. Using this as
    // the context object ties the lambdas to the dialog's lifetime.
    connect(pdfView_, &PdfPagePreview::ready, this, [this] {
        preview_ = Preview::Pdf;
        body_->setCurrentIndex(PdfPage);
        emit previewSettled();
    });
    connect(pdfView_, &PdfPagePreview::failed, this, [this] { showPreviewFailure(kPdfFailed); });
    pdfView_->load(bytes_);
}

void ReceiptPreviewDialog::showPreviewFailure(const QString& text) {
    preview_ = Preview::Failed;
    failureText_->setText(text);
    body_->setCurrentIndex(FailurePage);
    emit previewSettled();
}

// Fits the image into the body without ever enlarging it, scaled in device pixels for sharp
// high-DPI output. Example: body 600x500, picture 2000x1000, ratio 2. The room is 600x500, the
// scale is to 1200x1000 keeping aspect, giving 1200x600 shown as 600x300 logical pixels.
void ReceiptPreviewDialog::fitImage() {
    if (picture_.isNull()) return;
    const QSize room = body_->size().boundedTo(picture_.size());
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(picture_.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    image_->setPixmap(pixmap);
}

// For PDF receipts, or before the image arrives, fitImage returns at once.
void ReceiptPreviewDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    fitImage();
}

// status_ keeps the text as set. During a download the label shows "İndiriliyor..." in place of an
// empty text.
void ReceiptPreviewDialog::setStatus(const QString& text) {
    status_ = text;
    statusLabel_->setText(downloading_ && text.isEmpty() ? QStringLiteral("İndiriliyor...") : text);
}

// Re-applying status_ makes the label follow the new flag. pdfDownload_ exists only for PDF
// receipts, hence the null check.
void ReceiptPreviewDialog::setDownloading(bool downloading) {
    downloading_ = downloading;
    footerSpinner_->setVisible(downloading);
    download_->setEnabled(!downloading);
    if (pdfDownload_) pdfDownload_->setEnabled(!downloading);
    setStatus(status_);
}

// Returns the previewed bytes when there are any. Otherwise, whether still loading, failed or
// empty, it fetches again. Without a source it throws the storage service's invalid-address text,
// which the callers show in their notice.
QCoro::Task<QByteArray> ReceiptPreviewDialog::bytes() {
    if (!bytes_.isEmpty()) co_return bytes_;
    if (!source_) throw std::runtime_error(ReceiptStorageService::kInvalidAddress.toStdString());
    co_return co_await source_->fetch(address_);
}

QCoro::Task<> ReceiptPreviewDialog::downloadFile() {
    // Only one download runs at a time. The flag is set before the first await, so a second click
    // during the run returns here.
    if (downloading_) co_return;
    const QPointer<ReceiptPreviewDialog> self(this);
    setDownloading(true);
    setStatus(QStringLiteral("Ek indiriliyor..."));
    QByteArray data;
    QString failure;
    try {
        data = co_await bytes();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) co_return;
    QString path;
    // A fetch failure skips the save dialog and goes straight to the failure notice.
    if (failure.isNull()) {
        // Without a chooseSavePath the path is empty, and the run ends as if cancelled.
        path = platform().chooseSavePath ? platform().chooseSavePath(this, localReceiptFileName(fileName_))
                                         : QString();
        // The modal save dialog runs its own event loop, during which this dialog can be closed
        // and deleted.
        if (!self) co_return;
        // Cancelling clears the status and ends the download without a notice.
        if (path.isEmpty()) {
            setStatus({});
            setDownloading(false);
            co_return;
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // or short write leaves any existing file as it was. A failing open, write or commit takes
        // the file's error text.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            failure = file.errorString();
    }
    // A null failure means every step succeeded. The status line and a notice both report the
    // outcome.
    if (failure.isNull()) {
        setStatus(QStringLiteral("Başarıyla kaydedildi."));
        showNotice(this, QStringLiteral("Dosya başarıyla kaydedildi."), NoticeKind::Success);
    } else {
        setStatus(QStringLiteral("İndirme başarısız oldu."));
        showNotice(this, QStringLiteral("Dosya indirilemedi: ") + failure, NoticeKind::Failure);
    }
    setDownloading(false);
}

// Each open writes a copy into its own folder, named by a new UUID under tempDir, so a second open
// never overwrites a file a viewer may still hold. Every failure is thrown into the single catch
// and becomes one notice: the fetch, the folder, the write, and a missing or refusing viewer.
QCoro::Task<> ReceiptPreviewDialog::openInSystemViewer() {
    const QPointer<ReceiptPreviewDialog> self(this);
    QString failure;
    try {
        const QByteArray data = co_await bytes();
        if (!self) co_return;
        const QDir root(platform().tempDir);
        const QString folder = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!root.mkpath(folder)) throw std::runtime_error("Geçici klasör oluşturulamadı.");
        QSaveFile file(root.filePath(folder + u'/' + localReceiptFileName(fileName_)));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        if (!platform().openUrl || !platform().openUrl(QUrl::fromLocalFile(file.fileName())))
            throw std::runtime_error("Bu dosya türü için bir görüntüleyici bulunamadı.");
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Success is silent, and nothing is shown once the dialog is gone.
    if (!self || failure.isNull()) co_return;
    showNotice(this, QStringLiteral("Dosya sistem görüntüleyicisinde açılamadı: ") + failure,
               NoticeKind::Failure);
}

} // namespace nv
