/*
 * Drives ReceiptPreviewDialog against an in-memory receipt source and checks image and PDF
 * previews, failure texts, address filtering, saving and opening in the system viewer.
 * initTestCase replaces the dialog's platform hooks once. From then on the save-path prompt
 * answers from the chosen field, and system-viewer requests are recorded in opened instead of
 * reaching the desktop. init gives each case a fresh source holding one PNG and one three-page
 * PDF, and resets that recorded state. Each case opens a dialog through open(), which waits until
 * loading ends, and cleanup deletes every parentless top-level widget left behind.
 */
#include "expenses_fixture.h"

#include "features/expenses/data/receipt_storage_service.h"
#include "features/expenses/presentation/widgets/pdf_page_preview.h"
#include "features/expenses/presentation/widgets/receipt_preview_dialog.h"

#include <nv/backend/supabase_client.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace nv;
using namespace expenses_test;

namespace {

// Encodes a fresh 240x320 white image as PNG in memory; downloadWritesTheChosenFile compares a
// saved file against a second call's output, so two calls must give the same bytes.
QByteArray pngBytes() {
    QImage image(240, 320, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Paints one text line per page; newPage is called before every page but the first, so pdfBytes(3)
// yields exactly the three pages that pdfRenderedInline counts.
QByteArray pdfBytes(int pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i) writer.newPage();
        p.drawText(200, 200, QStringLiteral("Fatura sayfa %1").arg(i + 1));
    }
    // The painter is ended explicitly so the document is finished in out before it is returned.
    p.end();
    return out;
}

// Gives an empty array when the file cannot be opened, so a comparison with expected bytes fails
// instead of the case aborting.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Its fields carry state between the platform hooks and the cases: chosen steers the save prompt,
// opened and saveDialogs record what the hooks saw, and dir holds saved files and the viewer's
// temporary folder.
class TstReceiptPreview : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySource> source;
    // Lives as long as the test object, so the temporary folder given to the hooks stays valid
    // across all cases.
    QTemporaryDir dir;
    // A null string makes the hook cancel, an empty one saves under the proposed name inside dir,
    // and any other value is used as the full path.
    QString chosen;     // what the save dialog answers
    QList<QUrl> opened; // what was handed to the system viewer
    // Counts save-path prompts; a refused address or a second press must leave it unchanged.
    int saveDialogs = 0;

    // The dialog deletes itself when closed. The helper polls for up to five seconds until
    // preview() leaves Loading; on timeout it only warns, so the caller's own checks report the
    // failure.
    ReceiptPreviewDialog* open(const QString& address,
                               const QString& title = QStringLiteral("Unity lisansı")) {
        auto* d = new ReceiptPreviewDialog(source, title, address);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        if (!QTest::qWaitFor([d] { return d->preview() != ReceiptPreviewDialog::Preview::Loading; }, 5000))
            qWarning("the preview did not settle");
        return d;
    }

private slots:
    // Runs once; the hooks capture this, so they read and write the fields of whichever case is
    // running. Cases that swap a hook put the saved one back themselves.
    void initTestCase() {
        auto& p = ReceiptPreviewDialog::platform();
        p.chooseSavePath = [this](QWidget*, const QString& proposed) {
            ++saveDialogs;
            return chosen.isNull() ? QString() : (chosen.isEmpty() ? dir.filePath(proposed) : chosen);
        };
        p.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        // Local copies for the system viewer go under dir/tmp, which openUsesALocalCopy checks by
        // path prefix.
        p.tempDir = dir.filePath("tmp");
    }
    // A new source per case keeps fetch counts, status and delay set by one case out of the next.
    // The PDF's address holds a percent-encoded space and an upper-case extension.
    void init() {
        source = std::make_shared<MemorySource>();
        source->files.insert(kBase + "1700000000001_fatura.png", pngBytes());
        source->files.insert(kBase + "1700000000002_ekstre%20mart.PDF", pdfBytes(3));
        // Null, not empty: the save prompt cancels unless a case sets a path.
        chosen = QString();
        opened.clear();
        saveDialogs = 0;
    }
    void cleanup() {
        // Windows left open by a case (dialogs own their popups, so only parentless ones).
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) open << w;
        // QPointer turns an entry into null if it was deleted as a child of an earlier entry in
        // this loop, and deleting null does nothing.
        for (const QPointer<QWidget>& w : open) delete w.data();
    }

    // The number and underscore before the name are dropped from fileName, the subtitle tooltip
    // joins title and file name, and no PDF card is built for an image.
    void imagePreview() {
        auto* d = open(kBase + "1700000000001_fatura.png");
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Image);
        QVERIFY(!d->isPdf());
        QCOMPARE(d->fileName(), QStringLiteral("fatura.png"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Görsel Fiş / Fatura Eki"));
        QCOMPARE(d->findChild<QLabel*>("receiptPreviewSubtitle")->toolTip(),
                 QStringLiteral("Unity lisansı • fatura.png"));
        QVERIFY(!d->imageView()->pixmap().isNull());
        QVERIFY(!d->findChild<QWidget*>("receiptPdfCard"));
    }

    // An empty title leaves only the file name in the tooltip; the encoded space is decoded and
    // the upper-case extension is still treated as PDF. Pages are counted from 0, so two next
    // clicks reach page 2 of three and disable next. Zoom is clamped, so asking for 10 yields the
    // maximum 3.0.
    void pdfRenderedInline() {
        auto* d = open(kBase + "1700000000002_ekstre%20mart.PDF", QString());
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Pdf);
        QVERIFY(d->isPdf());
        QCOMPARE(d->fileName(), QStringLiteral("ekstre mart.PDF"));
        QCOMPARE(d->findChild<QLabel*>("receiptPreviewSubtitle")->toolTip(),
                 QStringLiteral("ekstre mart.PDF"));
        QVERIFY(d->findChild<QWidget*>("receiptPdfCard"));
        PdfPagePreview* pdf = d->pdfView();
        QCOMPARE(pdf->pageCount(), 3);
        QCOMPARE(pdf->pageLabel()->text(), QStringLiteral("Sayfa 1 / 3"));
        QVERIFY(!pdf->renderedPage().isNull());
        QVERIFY(!pdf->previousButton()->isEnabled());
        pdf->nextButton()->click();
        pdf->nextButton()->click();
        QCOMPARE(pdf->page(), 2);
        QVERIFY(!pdf->nextButton()->isEnabled());
        const int width = pdf->renderedPage().width();
        pdf->setZoom(pdf->zoom() + PdfPagePreview::kZoomStep);
        QVERIFY(pdf->renderedPage().width() > width);
        pdf->setZoom(10);
        QCOMPARE(pdf->zoom(), 3.0);
    }

    // One address absent from the source and two present entries whose bytes are neither an image
    // nor a PDF; the expected failure text follows the extension.
    void unreadableFilesShowTheFailure_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing image") << kBase + "9_yok.png" << ReceiptPreviewDialog::kImageFailed;
        QTest::newRow("not an image") << kBase + "9_bozuk.png" << ReceiptPreviewDialog::kImageFailed;
        QTest::newRow("not a pdf") << kBase + "9_bozuk.pdf" << ReceiptPreviewDialog::kPdfFailed;
    }
    void unreadableFilesShowTheFailure() {
        QFETCH(QString, address);
        QFETCH(QString, text);
        // Inserted in the case itself because init rebuilds the source before every row.
        source->files.insert(kBase + "9_bozuk.png", "no picture");
        source->files.insert(kBase + "9_bozuk.pdf", "no document");
        auto* d = open(address);
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Failed);
        QCOMPARE(d->failureLabel()->text(), text);
    }

    // Only receipt addresses of the configured backend are fetched: the real source's rule.
    void foreignAddressesAreRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // Same scheme, host and port as the client built below; the rows built on it change only
        // the bucket or the path.
        const QString api = QStringLiteral("http://127.0.0.1:54321/storage/v1/object/");
        QTest::newRow("own public") << api + "public/receipts/w1/1_a.png" << true;
        QTest::newRow("own signed") << api + "sign/receipts/w1/1_a.png?token=t" << true;
        QTest::newRow("foreign host")
            << "https://evil.example/storage/v1/object/public/receipts/w1/1_a.png" << false;
        QTest::newRow("other port") << "http://127.0.0.1:9/storage/v1/object/public/receipts/w1/1_a.png"
                                    << false;
        QTest::newRow("other bucket") << api + "public/avatars/w1/1_a.png" << false;
        // Dot-dot segments must be refused whether written literally or percent-encoded.
        QTest::newRow("traversal") << api + "public/receipts/w1/../../x.png" << false;
        QTest::newRow("encoded traversal") << api + "public/receipts/w1/%2E%2E/x.png" << false;
        QTest::newRow("file address") << "file:///etc/passwd" << false;
        QTest::newRow("user info") << "http://u@127.0.0.1:54321/storage/v1/object/public/receipts/w1/1_a.png"
                                   << false;
    }
    // A real downloader is built over a client with an in-memory session store and token
    // auto-refresh turned off. Only refused rows go on to the dialog checks.
    void foreignAddressesAreRefused() {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        backend::ClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.auth.autoRefreshToken = false;
        auto client = std::make_shared<backend::SupabaseClient>(QUrl("http://127.0.0.1:54321"),
                                                                QStringLiteral("anon"), options);
        auto real = std::make_shared<ReceiptDownloader>(std::make_shared<ReceiptStorageService>(client));
        QCOMPARE(real->accepts(address), accepted);
        if (accepted) return;
        // The dialog shows the failure without fetching, and download/open report the refusal.
        auto* d = new ReceiptPreviewDialog(real, QStringLiteral("x"), address);
        d->setAttribute(Qt::WA_DeleteOnClose);
        // No waiting is needed: a refused address is already Failed after the constructor, unlike
        // open(), which polls for loading to end.
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Failed);
        // The download may finish through the event loop, so the next line polls before the status
        // is read.
        d->downloadFile();
        QTRY_VERIFY(!d->isDownloading());
        QCOMPARE(d->statusText(), QStringLiteral("İndirme başarısız oldu."));
        // The refusal comes before the save prompt, so the hook never ran.
        QCOMPARE(saveDialogs, 0);
        d->openInSystemViewer();
        // A fixed short wait, because success means nothing happens and polling would have no
        // change to wait for.
        QTest::qWait(50);
        QVERIFY(opened.isEmpty());
    }

    void downloadWritesTheChosenFile() {
        auto* d = open(kBase + "1700000000001_fatura.png");
        // An existing, non-empty file at the target gets the receipt's bytes.
        chosen = dir.filePath("hedef.png");
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("eski içerik");
        old.close();
        d->downloadButton()->click();
        QTRY_VERIFY(!d->isDownloading());
        // The earlier content is replaced entirely, so the file must equal the PNG bytes exactly.
        QCOMPARE(readFile(chosen), pngBytes());
        QCOMPARE(d->statusText(), QStringLiteral("Başarıyla kaydedildi."));
        QCOMPARE(source->fetches, 1); // the previewed bytes, no second transfer
    }

    // Swaps in a hook that records the proposed name and then cancels; the original hook is
    // restored before the comparisons, so a failing comparison cannot leave the swap in place.
    void downloadProposesTheFileName() {
        QString proposed;
        auto& p = ReceiptPreviewDialog::platform();
        const auto keep = p.chooseSavePath;
        p.chooseSavePath = [&](QWidget*, const QString& name) {
            proposed = name;
            return QString();
        };
        auto* d = open(kBase + "1700000000002_ekstre%20mart.PDF");
        d->downloadFile();
        QTRY_VERIFY(!d->isDownloading());
        p.chooseSavePath = keep;
        QCOMPARE(proposed, QStringLiteral("ekstre mart.PDF"));
        QCOMPARE(d->statusText(), QString()); // cancelled: no status
    }

    // Writing into a missing folder fails. The dialog must set the failure status, show a notice
    // label and leave no file at the target.
    void writeFailureIsReported() {
        auto* d = open(kBase + "1700000000001_fatura.png");
        chosen = dir.filePath("yok/klasor/dosya.png"); // a folder that is not there
        d->downloadFile();
        QTRY_VERIFY(!d->isDownloading());
        QCOMPARE(d->statusText(), QStringLiteral("İndirme başarısız oldu."));
        bool reported = false;
        for (QLabel* l : d->findChildren<QLabel*>())
            reported = reported || l->text().startsWith(QStringLiteral("Dosya indirilemedi: "));
        QVERIFY(reported);
        QVERIFY(!QFile::exists(chosen));
    }

    // With status 404 the preview fails, so nothing is cached and the download must fetch again;
    // the notice then carries the server's status code.
    void serverStatusTextOnAFreshFetch() {
        source->delayMs = 0;
        source->status = 404;
        auto* d = open(kBase + "1700000000001_fatura.png"); // preview fails: nothing cached
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Failed);
        d->downloadFile();
        QTRY_VERIFY(!d->isDownloading());
        QLabel* notice = nullptr;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Dosya indirilemedi: "))) notice = l;
        QVERIFY(notice);
        QCOMPARE(notice->text(), QStringLiteral("Dosya indirilemedi: Sunucu 404 durum kodu döndürdü"));
    }

    // The preview fails first, so the download has to fetch. The delay keeps that fetch running
    // when the second call arrives, and that call must start neither another fetch nor another
    // save prompt.
    void secondPressStartsNothing() {
        source->status = 404;
        auto* d = open(kBase + "1700000000001_fatura.png");
        source->status = 200;
        source->delayMs = 200;
        const int before = source->fetches;
        chosen = dir.filePath("iki.png");
        d->downloadButton()->click();
        QVERIFY(d->isDownloading());
        QVERIFY(!d->downloadButton()->isEnabled());
        d->downloadFile(); // e.g. the card's "PDF'i İndir" or a quick second press
        QTRY_VERIFY_WITH_TIMEOUT(!d->isDownloading(), 3000);
        QCOMPARE(source->fetches - before, 1);
        QCOMPARE(saveDialogs, 1);
    }

    // Open writes the previewed bytes to a file under the hooks' temporary folder, named with the
    // decoded file name, and hands that local file's URL to the viewer hook.
    void openUsesALocalCopy() {
        auto* d = open(kBase + "1700000000002_ekstre%20mart.PDF");
        d->openButton()->click();
        QTRY_COMPARE(opened.size(), 1);
        const QUrl url = opened.first();
        QVERIFY(url.isLocalFile());
        QVERIFY(url.toLocalFile().startsWith(dir.filePath("tmp")));
        QVERIFY(url.toLocalFile().endsWith(QStringLiteral("ekstre mart.PDF")));
        QCOMPARE(readFile(url.toLocalFile()), source->files.value(kBase + "1700000000002_ekstre%20mart.PDF"));
    }

    // The viewer hook reports failure. QTRY re-evaluates the whole expression on each poll, so the
    // immediately invoked lambda rescans the labels each time. The original hook is restored at
    // the end.
    void openFailureIsReported() {
        auto& p = ReceiptPreviewDialog::platform();
        const auto keep = p.openUrl;
        p.openUrl = [](const QUrl&) { return false; };
        auto* d = open(kBase + "1700000000001_fatura.png");
        d->openInSystemViewer();
        QLabel* notice = nullptr;
        QTRY_VERIFY([&] {
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Dosya sistem görüntüleyicisinde açılamadı: ")))
                    notice = l;
            return notice != nullptr;
        }());
        p.openUrl = keep;
    }
};

// Creates the application object the widgets need and runs each private slot as a test case.
QTEST_MAIN(TstReceiptPreview)
#include "tst_receipt_preview.moc"
