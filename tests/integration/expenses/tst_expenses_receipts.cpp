/*
 * Tests expense receipts end to end against the local backend: one owner account is seeded and
 * signed in, and the expense form, the receipt preview dialog and the expenses screen are driven
 * as a user would. Cases run in declaration order and share data: the PNG and PDF expenses made in
 * the first case are found again by their descriptions, the PNG one is given a new receipt and the
 * PDF one is deleted. initTestCase replaces the preview dialog's platform hooks, so a save writes
 * to the path in saveTarget and opening a file launches no other program. After each case, cleanup
 * deletes whatever top-level windows are left open.
 */
#include "records_fixture.h"

#include "core/widgets/form/money_field.h"
#include "core/widgets/spinner_button.h"
#include "features/expenses/data/receipt_downloader.h"
#include "features/expenses/data/receipt_storage_service.h"
#include "features/expenses/presentation/screens/expenses_screen.h"
#include "features/expenses/presentation/widgets/pdf_page_preview.h"
#include "features/expenses/presentation/widgets/receipt_preview_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace records_test;

namespace {

// Encodes a solid square as PNG; each case uses a different colour, so the bytes differ and a
// download can be matched to the file that was attached.
QByteArray png(QColor color, int side = 64) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// A one-page PDF holding one line of text; p.end() finishes the document in the buffer before the
// bytes are returned.
QByteArray pdf() {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    QPainter p(&w);
    p.drawText(200, 200, QStringLiteral("Fatura"));
    p.end();
    return out;
}

// Gives an empty array when the file cannot be opened, so a download that never wrote anything
// compares equal to QByteArray().
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstExpensesReceipts : public QObject {
    Q_OBJECT

    std::unique_ptr<Actor> owner;
    QString email = uniqueEmail("expenses-screen");
    // The studio id; stored receipt addresses are checked to sit under a folder with this id.
    QString studio;
    QTemporaryDir dir;
    std::shared_ptr<QSettings> prefs;
    // Rebuilt from the owner's client value, and each repository it makes gets no client and the
    // temporary preferences, so dropdown options come only from the local settings file.
    std::unique_ptr<state::Derived<std::shared_ptr<DropdownOptionsRepository>>> optionsRepo;
    std::unique_ptr<StudioDropdownOptionsNotifier> options;
    // Set by download() just before each save and read back by the chooseSavePath hook at save
    // time.
    QString saveTarget;

    ExpenseFormContext formContext() {
        return {owner->workspace.currentWorkspace,
                owner->expenseActions,
                *options,
                owner->projects,
                owner->employees,
                {}};
    }

    // A new downloader over the owner's receipts for each dialog, so no dialog shares one with
    // another.
    std::shared_ptr<ReceiptSource> source() {
        return std::make_shared<ReceiptDownloader>(owner->expenses.receipts.get());
    }

    // Stops the run if the file cannot be written, so a form case never fails for an unrelated
    // reason; the name is kept because the stored address is checked against it.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        return path;
    }

    // Fills and saves the form; answers whether it closed.
    bool saveForm(ExpenseFormDialog* form, const QString& amount, const QString& description,
                  const QString& file) {
        form->show();
        if (!amount.isEmpty()) form->amountField()->setText(amount);
        if (!description.isEmpty()) form->descriptionEdit()->setPlainText(description);
        if (!file.isEmpty()) form->takeReceiptFile(file);
        // Becomes null if the dialog is destroyed while closing, so the checks below never touch a
        // freed dialog.
        const QPointer<ExpenseFormDialog> guard(form);
        form->primaryButton()->click();
        // The wait ends on a close or on a settled failure, which is no longer busy and has a
        // message; only a closed or destroyed form counts as success, so a refused upload returns
        // false with the form still open.
        return QTest::qWaitFor(
                   [&] {
                       return !guard || (!guard->isVisible()) ||
                              (!guard->isBusy() && !guard->failure().isEmpty());
                   },
                   20000) &&
               (!guard || !guard->isVisible());
    }

    // Waits until a row with this description is in the owner's list and returns a pointer into
    // that list, or nullptr on timeout.
    const ExpenseModel* waitExpense(const QString& description) {
        if (!waitList(owner->expenses.expenses, [&](const QList<ExpenseModel>& l) {
                return findIf(l, [&](const ExpenseModel& e) { return e.description == description; });
            }))
            return nullptr;
        return findIf(*owner->expenses.expenses.peek().value(),
                      [&](const ExpenseModel& e) { return e.description == description; });
    }

    // The dialog deletes itself when closed; a preview that stays in Loading only logs a warning,
    // and the case's own comparison of the preview state then reports the failure.
    ReceiptPreviewDialog* preview(const QString& address) {
        auto* d = new ReceiptPreviewDialog(source(), QStringLiteral("x"), address);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        if (!QTest::qWaitFor([d] { return d->preview() != ReceiptPreviewDialog::Preview::Loading; }, 15000))
            qWarning() << "preview did not settle";
        return d;
    }

    // Points the save hook at a fresh path in the temporary folder, then reads that file back; a
    // timeout or a refused download gives an empty array.
    QByteArray download(ReceiptPreviewDialog* d, const QString& name) {
        saveTarget = dir.filePath(name);
        d->downloadFile();
        if (!QTest::qWaitFor([d] { return !d->isDownloading(); }, 15000)) return {};
        return readFile(saveTarget);
    }

private slots:
    // Before any case runs, the lists the form reads from (expenses, projects, employees) have
    // each delivered once; the expense list is expected to be empty for the new account.
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        QVERIFY(!seedUser(email, kPassword, {{"studio_name", "Receipt Studio"}, {"currency_code", "TRY"}})
                     .isEmpty());
        owner = std::make_unique<Actor>();
        QVERIFY(owner->signIn(email));
        studio = owner->studioId.get();
        prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        optionsRepo = std::make_unique<state::Derived<std::shared_ptr<DropdownOptionsRepository>>>(
            [p = prefs](const std::shared_ptr<backend::SupabaseClient>&) {
                return std::make_shared<DropdownOptionsRepository>(nullptr, p);
            },
            &owner->clientValue);
        options = std::make_unique<StudioDropdownOptionsNotifier>(owner->studioId, *optionsRepo);
        QVERIFY(waitList(owner->expenses.expenses, [](const auto& l) { return l.isEmpty(); }));
        // The condition accepts any content, so these waits only require that the list has loaded
        // at least once.
        QVERIFY(waitList(owner->projects.projects.list, [](const auto&) { return true; }));
        QVERIFY(waitList(owner->employees.rawEmployees.list, [](const auto&) { return true; }));
        auto& platform = ReceiptPreviewDialog::platform();
        // The lambda reads saveTarget at call time, so each download() call picks where its file
        // goes.
        platform.chooseSavePath = [this](QWidget*, const QString&) { return saveTarget; };
        // Reports success only for local files and opens nothing; the PDF case checks the folder
        // created under tempDir.
        platform.openUrl = [](const QUrl& url) { return url.isLocalFile(); };
        platform.tempDir = dir.filePath("open");
    }
    void cleanup() {
        // Windows left open by a case (dialogs own their popups, so only parentless ones).
        QList<QPointer<QWidget>> open;
        // QPointers are collected first, so a window that is deleted along with an earlier one
        // reads as null, and deleting null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) open << w;
        for (const QPointer<QWidget>& w : open) delete w.data();
    }

    // The amount is typed with a decimal comma, "240,50", and is expected to be stored as 240.5.
    void pngAndPdfAttachedPreviewedAndDownloaded() {
        const QByteArray picture = png(Qt::darkCyan);
        auto* form = new ExpenseFormDialog(formContext(), std::nullopt);
        QVERIFY2(saveForm(form, "240,50", "Ses kütüphanesi", writeFile("fiş 03.png", picture)),
                 qPrintable(form->failure()));
        const ExpenseModel* e = waitExpense("Ses kütüphanesi");
        QVERIFY(e && e->receiptUrl);
        QCOMPARE(e->amount, 240.5);
        QVERIFY(e->receiptUrl->contains("/receipts/" + studio + "/"));
        // The space and the non-ASCII letter in "fiş 03.png" do not appear as typed; the expected
        // ending fixes the stored form of the name.
        QVERIFY(e->receiptUrl->endsWith("_fi__03.png"));
        auto* d = preview(*e->receiptUrl);
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Image);
        // The downloaded bytes must equal the attached file exactly.
        QCOMPARE(download(d, "indirilen.png"), picture);
        QCOMPARE(d->statusText(), QStringLiteral("Başarıyla kaydedildi."));
        d->close();

        const QByteArray document = pdf();
        form = new ExpenseFormDialog(formContext(), std::nullopt);
        QVERIFY2(saveForm(form, "1500", "Hukuk danışmanlığı", writeFile("sözleşme.pdf", document)),
                 qPrintable(form->failure()));
        e = waitExpense("Hukuk danışmanlığı");
        QVERIFY(e && e->receiptUrl);
        d = preview(*e->receiptUrl);
        QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Pdf);
        QCOMPARE(d->pdfView()->pageCount(), 1);
        QCOMPARE(download(d, "indirilen.pdf"), document);
        d->openInSystemViewer();
        // openInSystemViewer is expected to create exactly one folder under the tempDir set in
        // initTestCase.
        QTRY_VERIFY(QDir(dir.filePath("open")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1);
    }

    void foreignAddressesAreNeverFetched() {
        const ExpenseModel* e = waitExpense("Ses kütüphanesi");
        QVERIFY(e && e->receiptUrl);
        // The stored address itself does not open the private bucket.
        QCOMPARE(http("GET", QUrl(*e->receiptUrl)).status / 100, 4);
        // Three addresses: another host, another bucket, and a path that uses ../ to climb back
        // into the same studio folder; each is expected to fail even though the last one points at
        // the right folder.
        const QStringList foreign{
            QString(*e->receiptUrl).replace(QUrl(*e->receiptUrl).host(), "evil.example"),
            QString(*e->receiptUrl).replace("/receipts/", "/avatars/"),
            env("SUPABASE_URL") + "/storage/v1/object/public/receipts/" + studio + "/../" + studio + "/x.png",
        };
        for (const QString& address : foreign) {
            auto* d = preview(address);
            QCOMPARE(d->preview(), ReceiptPreviewDialog::Preview::Failed);
            QCOMPARE(d->failureLabel()->text(), ReceiptPreviewDialog::kImageFailed);
            // Nothing is fetched, so no file is written and the read gives an empty array.
            QCOMPARE(download(d, "yabanci.png"), QByteArray());
            QCOMPARE(d->statusText(), QStringLiteral("İndirme başarısız oldu."));
            d->close();
        }
    }

    void replacedReceiptGoesAfterTheRowChanged() {
        // Copied, so the old receiptUrl is still at hand after the list changes.
        const ExpenseModel before = *waitExpense("Ses kütüphanesi");
        // The storage path behind the current address; it must exist before the edit and be gone
        // after it.
        const QString oldPath = ReceiptStorageService::objectPathFromAddress(*before.receiptUrl);
        QVERIFY(receiptExists(oldPath));
        const QByteArray next = png(Qt::darkMagenta);
        auto* form = new ExpenseFormDialog(formContext(), before);
        // Empty amount and description leave the loaded values in place, so only the receipt
        // changes.
        QVERIFY2(saveForm(form, {}, {}, writeFile("yeni fatura.png", next)), qPrintable(form->failure()));
        QVERIFY(waitList(owner->expenses.expenses, [&](const QList<ExpenseModel>& l) {
            const ExpenseModel* x = findById(l, before.id);
            return x && x->receiptUrl && x->receiptUrl != before.receiptUrl;
        }));
        const ExpenseModel after = *findById(*owner->expenses.expenses.peek().value(), before.id);
        // The stored row is read directly from the database to confirm that it holds the new
        // address.
        const QJsonArray row = serviceSelect("expenses", "id=eq." + before.id);
        QCOMPARE(row.first().toObject().value("receipt_url").toString(), *after.receiptUrl);
        QVERIFY(!receiptExists(oldPath));
        auto* d = preview(*after.receiptUrl);
        QCOMPARE(download(d, "yeni.png"), next);
    }

    void deletedWithItsReceiptFromTheScreen() {
        const ExpenseModel target = *waitExpense("Hukuk danışmanlığı");
        const QString path = ReceiptStorageService::objectPathFromAddress(*target.receiptUrl);
        QVERIFY(receiptExists(path));
        // A real expenses screen deletes the row, so the path being tested is the one a user's
        // confirmation click takes.
        ExpensesScreen screen({owner->workspace.currentWorkspace,
                               owner->expenses,
                               owner->expenseActions,
                               owner->projects,
                               owner->employees,
                               *options,
                               {},
                               {}});
        screen.show();
        auto* dialog = qobject_cast<ConfirmDialog*>(screen.confirmDelete(target));
        QVERIFY(dialog);
        dialog->primaryButton()->click();
        QVERIFY(waitList(owner->expenses.expenses,
                         [&](const QList<ExpenseModel>& l) { return !findById(l, target.id); }));
        // The receipt object may be removed after the row is gone, so it gets its own polled wait
        // of up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!receiptExists(path), 10000);
        QVERIFY(serviceSelect("expenses", "id=eq." + target.id).isEmpty());
    }

    void refusedUploadKeepsTheForm() {
        // Over the bucket's 10 MB limit: the storage refuses, the form says so and stays.
        const int before = owner->expenses.expenses.peek().value()->size();
        auto* form = new ExpenseFormDialog(formContext(), std::nullopt);
        QByteArray big = png(Qt::red);
        // A valid PNG header plus 11 MB of filler goes over the 10 MB limit.
        big.append(QByteArray(11 * 1024 * 1024, 'x'));
        QVERIFY(!saveForm(form, "10", "Çok büyük tarama", writeFile("tarama.png", big)));
        QVERIFY(form->isVisible());
        QVERIFY2(form->failure().startsWith(ReceiptStorageService::kUploadFailedPrefix),
                 qPrintable(form->failure()));
        QCOMPARE(form->descriptionEdit()->toPlainText(), QStringLiteral("Çok büyük tarama"));
        // A short pause so that a late insert would have time to reach the list before the count
        // is compared.
        QTest::qWait(300);
        QCOMPARE(owner->expenses.expenses.peek().value()->size(), before);
        QVERIFY(serviceSelect("expenses", "description=eq." + QUrl::toPercentEncoding("Çok büyük tarama"))
                    .isEmpty());
    }
};

QTEST_MAIN(TstExpensesReceipts)
#include "tst_expenses_receipts.moc"
