/*
 * Shows one page at a time of a PDF held in memory, with a toolbar for paging and zoom. load()
 * keeps its own copy of the bytes and gives them to QPdfDocument through buffer_; onStatus() then
 * emits either ready() or failed() once for each load. setPage() and setZoom() clamp their input
 * and call render(), which fits the page to the scroll area's width times zoom_ and updates the
 * toolbar through refreshControls().
 */
#include "pdf_page_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace nv {

namespace {

// Auto-default is turned off so pressing Enter in a surrounding dialog doesn't trigger these
// buttons.
QPushButton* toolButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(icon, parent);
    b->setProperty("variant", "ghost");
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

} // namespace

PdfPagePreview::PdfPagePreview(QWidget* parent) : QWidget(parent), document_(new QPdfDocument(this)) {
    setObjectName(QStringLiteral("pdfPagePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    previous_ = toolButton(QStringLiteral("chevron_left"), QStringLiteral("Önceki sayfa"), this);
    next_ = toolButton(QStringLiteral("chevron_right"), QStringLiteral("Sonraki sayfa"), this);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("pdfPageLabel"));
    pageLabel_->setProperty("tone", "secondary");
    zoomOut_ = toolButton(QStringLiteral("zoom_out"), QStringLiteral("Uzaklaştır"), this);
    zoomIn_ = toolButton(QStringLiteral("zoom_in"), QStringLiteral("Yakınlaştır"), this);
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("pdfZoomLabel"));
    zoomLabel_->setProperty("tone", "secondary");
    zoomLabel_->setMinimumWidth(44);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(previous_);
    bar->addWidget(pageLabel_);
    bar->addWidget(next_);
    bar->addStretch(1);
    bar->addWidget(zoomOut_);
    bar->addWidget(zoomLabel_);
    bar->addWidget(zoomIn_);
    column->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pdfPageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // render() sizes the label itself, so the scroll area must not stretch it; scrollbars appear
    // once zoom makes the page larger than the viewport.
    scroll_->setWidgetResizable(false);
    pageView_ = new QLabel;
    pageView_->setObjectName(QStringLiteral("pdfPage"));
    pageView_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(pageView_);
    column->addWidget(scroll_, 1);

    connect(previous_, &QPushButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(zoomOut_, &QPushButton::clicked, this, [this] { setZoom(zoom_ - kZoomStep); });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { setZoom(zoom_ + kZoomStep); });
    connect(document_, &QPdfDocument::statusChanged, this, &PdfPagePreview::onStatus);
    refreshControls();
}

PdfPagePreview::~PdfPagePreview() {
    document_->close(); // before the buffer it reads from goes
}

void PdfPagePreview::load(const QByteArray& bytes) {
    ready_ = false;
    reported_ = false;
    // The document is closed before the buffer it reads from is refilled, and bytes_ gives the
    // buffer data that doesn't depend on the caller's array.
    document_->close();
    buffer_.close();
    bytes_ = bytes;
    buffer_.setData(bytes_);
    buffer_.open(QIODevice::ReadOnly);
    document_->load(&buffer_);
    // Status is also checked here, not only on statusChanged, so a load that is already Ready or
    // Error when load() returns still gets reported.
    onStatus();
}

void PdfPagePreview::onStatus() {
    // Each load reports once; later status changes are ignored until load() clears the flag.
    if (reported_) return;
    const QPdfDocument::Status s = document_->status();
    if (s == QPdfDocument::Status::Ready && document_->pageCount() > 0) {
        reported_ = true;
        ready_ = true;
        page_ = 0;
        render();
        emit ready();
    } else if (s == QPdfDocument::Status::Error ||
               (s == QPdfDocument::Status::Ready && document_->pageCount() == 0)) {
        reported_ = true;
        refreshControls();
        emit failed();
    }
}

int PdfPagePreview::pageCount() const { return ready_ ? document_->pageCount() : 0; }

void PdfPagePreview::setPage(int page) {
    // With no document the bound is 0 to 0, so any page becomes 0; in a 5-page file, page 7
    // becomes 4.
    const int clamped = qBound(0, page, qMax(0, pageCount() - 1));
    if (clamped == page_ && !rendered_.isNull()) return;
    page_ = clamped;
    render();
    scroll_->verticalScrollBar()->setValue(0);
}

void PdfPagePreview::setZoom(double zoom) {
    // Rounding to hundredths before clamping stops repeated steps from drifting; 3.004 becomes
    // 3.0, and 0.2 becomes 0.5.
    const double clamped = qBound(0.5, std::round(zoom * 100) / 100, 3.0);
    if (qFuzzyCompare(clamped, zoom_)) return;
    zoom_ = clamped;
    render();
}

void PdfPagePreview::render() {
    refreshControls();
    if (!ready_) return;
    const QSizeF points = document_->pagePointSize(page_);
    if (points.isEmpty()) return;
    // The room never drops below 200 pixels. For example, a 612×792-point page in a 608-pixel
    // viewport gives a room of 600; at zoom 1 the size is 600×776, and on a 2× screen the image is
    // rendered at 1200×1552 and shown at 600×776 through the pixmap's device pixel ratio.
    const int room = qMax(200, scroll_->viewport()->width() - 8);
    const double ratio = devicePixelRatioF();
    const QSize size = (points * (room * zoom_ / points.width())).toSize();
    rendered_ = document_->render(page_, size * ratio);
    QPixmap pixmap = QPixmap::fromImage(rendered_);
    pixmap.setDevicePixelRatio(ratio);
    pageView_->setPixmap(pixmap);
    pageView_->resize(size);
}

void PdfPagePreview::refreshControls() {
    const int count = pageCount();
    pageLabel_->setText(count ? QStringLiteral("Sayfa %1 / %2").arg(page_ + 1).arg(count) : QString());
    previous_->setEnabled(count && page_ > 0);
    next_->setEnabled(count && page_ + 1 < count);
    // The small epsilon keeps a zoom that sits exactly at 0.5 or 3.0 from leaving its button
    // enabled because of rounding.
    zoomOut_->setEnabled(count && zoom_ > 0.5 + 1e-9);
    zoomIn_->setEnabled(count && zoom_ < 3.0 - 1e-9);
    zoomLabel_->setText(QString::number(qRound(zoom_ * 100)) + u'%');
}

void PdfPagePreview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The page size follows the viewport width, so a resize has to render again.
    if (ready_) render();
}

} // namespace nv
