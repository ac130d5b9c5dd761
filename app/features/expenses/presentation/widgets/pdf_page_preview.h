#pragma once

#include <QBuffer>
#include <QImage>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPushButton;
class QScrollArea;

namespace nv {

// One page of a PDF document drawn inline, with page navigation and zoom: the page
// fills the width at 100 %, "zoom_in"/"zoom_out" step by 25 % between 50 % and 300 %.
class PdfPagePreview : public QWidget {
    Q_OBJECT
public:
    explicit PdfPagePreview(QWidget* parent = nullptr);
    ~PdfPagePreview() override;

    // Reads the document from `bytes`; ready() or failed() follows (possibly at once).
    void load(const QByteArray& bytes);
    bool isReady() const { return ready_; }

    int pageCount() const;
    int page() const { return page_; }
    void setPage(int page); // 0-based, clamped
    double zoom() const { return zoom_; }
    void setZoom(double zoom); // clamped into [0.5, 3]

    // The last drawn page (null before the document is ready).
    QImage renderedPage() const { return rendered_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QLabel* pageLabel() const { return pageLabel_; }

    static constexpr double kZoomStep = 0.25;

signals:
    void ready();
    void failed();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void onStatus();
    void render();
    void refreshControls();

    QPdfDocument* document_;
    QBuffer buffer_;
    QByteArray bytes_;
    QScrollArea* scroll_;
    QLabel* pageView_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* pageLabel_;
    QPushButton* zoomOut_;
    QPushButton* zoomIn_;
    QLabel* zoomLabel_;
    QImage rendered_;
    int page_ = 0;
    double zoom_ = 1.0;
    bool ready_ = false;
    bool reported_ = false;
};

} // namespace nv
