// Shots of the expenses destination with the demo studio: the list wide (1280 px) and
// narrow (700 px), filtered and empty; the expense form (new, edit with receipt, salary
// with employee, an upload error); the receipt preview with an image, a PDF drawn
// inline, and its failure.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/config/app_colors.h"
#include "core/errors.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/shell/main_shell.h"
#include "features/expenses/data/receipt_downloader.h"
#include "features/expenses/presentation/screens/expenses_screen.h"
#include "features/expenses/presentation/widgets/receipt_preview_dialog.h"

#include <nv/backend/supabase_client.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QSettings>

namespace {

using nv::state::AsyncValue;

const QString kBase = QStringLiteral("https://demo.nortavale.app/storage/v1/object/public/receipts/w1/");

// A receipt photographed on a desk: paper with lines of items and a total.
QByteArray receiptPicture() {
    QImage image(520, 760, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(nv::colors::slate::s200));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(nv::colors::white));
    p.drawRoundedRect(QRect(60, 40, 400, 680), 6, 6);
    p.setPen(QColor::fromRgb(nv::colors::slate::s700));
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(60, 70, 400, 40), Qt::AlignCenter, QStringLiteral("UNITY TECHNOLOGIES"));
    f.setPixelSize(16);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(60, 112, 400, 24), Qt::AlignCenter, QStringLiteral("Fatura No 2025-0314"));
    const QStringList items{"Unity Pro (1 yıl)", "Koltuk ek lisansı", "Asset Store kredisi", "KDV %20"};
    const QStringList prices{"1.500,00", "340,00", "200,00", "408,00"};
    // Rows are 44 px apart from y=180, so the fourth row (i=3) spans y=312 to 342 and stays above
    // the dashed rule at y=372. The items and prices lists are read in parallel, and the loop
    // bound is items.size(), so prices needs at least as many entries as items.
    for (int i = 0; i < items.size(); ++i) {
        p.drawText(QRect(96, 180 + i * 44, 220, 30), Qt::AlignLeft | Qt::AlignVCenter, items[i]);
        p.drawText(QRect(300, 180 + i * 44, 124, 30), Qt::AlignRight | Qt::AlignVCenter, prices[i]);
    }
    p.setPen(QPen(QColor::fromRgb(nv::colors::slate::s300), 1, Qt::DashLine));
    p.drawLine(96, 372, 424, 372);
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(QColor::fromRgb(nv::colors::slate::s900));
    p.drawText(QRect(96, 390, 160, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TOPLAM"));
    p.drawText(QRect(240, 390, 184, 34), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("USD 2.448,00"));
    // The painter is ended before the image is encoded, so the saved PNG holds everything drawn.
    // The bytes go through a QBuffer straight into the returned array.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// Builds a two-page PDF in memory: the QPdfWriter writes into a QBuffer over out, and both pages
// share one layout that differs only in its heading. Setting the resolution to 96 makes painter
// units 1/96 inch, so the pixel font sizes and the 60 to 700 x range come out at screen-like
// proportions.
QByteArray invoicePdf() {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setResolution(96);
    QPainter p(&w);
    for (int page = 0; page < 2; ++page) {
        // A new page is started only before the second page, because the painter already opened
        // the first page when it began on the writer; calling newPage on page 0 would leave a
        // blank first page.
        if (page) w.newPage();
        QFont f(QStringLiteral("Inter"));
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.drawText(60, 90, page == 0 ? QStringLiteral("FATURA") : QStringLiteral("EK: HİZMET DÖKÜMÜ"));
        f.setPixelSize(14);
        f.setBold(false);
        p.setFont(f);
        p.drawText(60, 130, QStringLiteral("Pixel Harbor Sound Studio — Fatura No PH-2025-031"));
        p.drawText(60, 152, QStringLiteral("Sayın Quiet Pine Games, 14 Mart 2025"));
        const QStringList rows{"Ana tema bestesi", "Ortam sesleri paketi (40 adet)", "Miks ve mastering",
                               "Revizyonlar (2 tur)"};
        const QStringList amounts{"1.800,00", "950,00", "600,00", "250,00"};
        p.drawLine(60, 190, 700, 190);
        // Descriptions are drawn at baseline y=225+i*32, and each amount sits in a 28 px rect
        // starting 20 px higher, so the two line up on one row. The last row (i=3) has its
        // baseline at 321 and its rect spans 301 to 329, above the closing rule at y=360.
        for (int i = 0; i < rows.size(); ++i) {
            p.drawText(60, 225 + i * 32, rows[i]);
            p.drawText(QRect(500, 205 + i * 32, 200, 28), Qt::AlignRight | Qt::AlignVCenter, amounts[i]);
        }
        p.drawLine(60, 360, 700, 360);
        f.setBold(true);
        p.setFont(f);
        p.drawText(60, 392, QStringLiteral("Genel Toplam"));
        p.drawText(QRect(500, 372, 200, 28), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("USD 3.600,00"));
    }
    // Ending the painter completes the PDF, so out holds a whole document before it is returned.
    p.end();
    return out;
}

// A receipt source that serves bytes from an in-memory map keyed by full address. accepts only
// matches addresses under kBase. fetch throws an AppError built from a 404 status for any address
// not in files, and the failure preview relies on that.
class DemoSource final : public nv::ReceiptSource {
public:
    QHash<QString, QByteArray> files;
    bool accepts(const QString& address) const override { return address.startsWith(kBase); }
    QCoro::Task<QByteArray> fetch(QString address) override {
        if (!files.contains(address)) throw nv::AppError(nv::ReceiptDownloader::statusError(404));
        co_return files.value(address);
    }
};

// Builds an expense in workspace w1, dated 10:00 on the given day, with createdAt equal to that
// date. Project and receipt stay unset when null; a receipt is a file name joined onto kBase. For
// example, x1's receipt becomes kBase plus "1741946400000_unity_fatura.png", which is the key
// ExpensesShot inserts into DemoSource.
nv::ExpenseModel expense(const char* id, const char* description, double amount, const char* category,
                         QDate date, const char* project = nullptr, const char* receipt = nullptr,
                         const char* method = "Credit Card") {
    nv::ExpenseModel e;
    e.id = QString::fromUtf8(id);
    e.workspaceId = QStringLiteral("w1");
    e.description = QString::fromUtf8(description);
    e.amount = amount;
    e.category = QString::fromUtf8(category);
    e.date = QDateTime(date, QTime(10, 0));
    e.createdAt = e.date;
    e.paymentMethod = QString::fromUtf8(method);
    if (project) e.projectId = QString::fromUtf8(project);
    if (receipt) e.receiptUrl = kBase + QString::fromUtf8(receipt);
    return e;
}

// Nine expenses across February and March 2025, with varied categories, projects and payment
// methods. Four have receipts, but only x1 (PNG) and x2 (PDF) have files in DemoSource, so
// fetching x4's or x8's receipt fails. x3 is the salary row and has no receipt.
QList<nv::ExpenseModel> demoExpenses() {
    return {
        expense("x1", "Unity Pro yıllık lisans", 2448, "software", {2025, 3, 14}, "p1",
                "1741946400000_unity_fatura.png"),
        expense("x2", "Ana tema ve ortam sesleri", 3600, "audio_music", {2025, 3, 12}, "p2",
                "1741773600000_pixel_harbor_fatura.pdf", "Bank Transfer"),
        expense("x3", "Mart maaşı - Deniz Kaya", 1250, "salaries", {2025, 3, 10}, "p2", nullptr,
                "Bank Transfer"),
        expense("x4", "Ofis kirası — Mart", 3200, "office_overhead", {2025, 3, 1}, nullptr,
                "1740823200000_kira.pdf", "Bank Transfer"),
        expense("x5", "Steam Next Fest tanıtım kampanyası", 800, "marketing", {2025, 2, 26}, "p2"),
        expense("x6", "Karakter konsept çizimleri", 1250, "art_assets", {2025, 2, 20}, "p1", nullptr,
                "PayPal"),
        expense("x7", "Muhasebe bürosu aylık ücret", 450, "legal_admin", {2025, 2, 15}, nullptr, nullptr,
                "Bank Transfer"),
        expense("x8", "Geliştirici bilgisayarı", 1890, "hardware", {2025, 2, 8}, nullptr,
                "1739008800000_fatura.png"),
        expense("x9", "Yerelleştirme (freelance)", 620, "contractors", {2025, 2, 3}, "p1", nullptr, "Crypto"),
    };
}

// An employee with a null project is marked as studio overhead and gets no primary project id;
// otherwise the project id is stored as primaryProjectId.
nv::EmployeeModel employee(const char* id, const char* name, const char* title, double salary, double cost,
                           const char* project) {
    nv::EmployeeModel e;
    e.id = QString::fromUtf8(id);
    e.workspaceId = QStringLiteral("w1");
    e.fullName = QString::fromUtf8(name);
    e.roleTitle = QString::fromUtf8(title);
    e.baseSalary = salary;
    e.employerCost = cost;
    e.isStudioOverhead = project == nullptr;
    if (project) e.primaryProjectId = QString::fromUtf8(project);
    return e;
}

// The demo studio's owner on the expenses destination, without a backend.
struct ExpensesShot : QWidget {
    // Created in the constructor, before the shell that is built from it.
    std::unique_ptr<nv::AppState> state;
    // Shared ownership lets the preview dialog and the factory returned by context() each hold the
    // same source, with the same files, beyond this widget's calls.
    std::shared_ptr<DemoSource> source = std::make_shared<DemoSource>();
    // Stays null until makeMainShell returns, and resizeEvent checks for that. It is deleted by
    // hand in the destructor.
    nv::MainShell* shell = nullptr;

    // State is seeded in this order: preferences in a temp INI file, a signed-in session that
    // expires in one hour, one owner workspace in USD, no invitations, two projects, two employees
    // (one tied to p2, one overhead), the given expenses and two receipt files. Navigation is set
    // last. All of this happens before makeMainShell, so the shell is built over values that are
    // already loaded.
    ExpensesShot(int width, int height, const QList<nv::ExpenseModel>& expenses) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-prefs.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        nv::backend::Session s;
        s.accessToken = QStringLiteral("demo");
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = nv::backend::User::fromJson(
            QJsonObject{{"id", "00000000-0000-4000-8000-0000000000a1"},
                        {"email", "ayse@quietpine.games"},
                        {"user_metadata", QJsonObject{{"display_name", "Ayşe Örnek"}}}});
        state->session.authEvents.set(nv::AuthEvent{nv::backend::AuthChangeEvent::SignedIn, s});
        state->workspace.userWorkspaces.set(
            AsyncValue<QList<nv::WorkspaceModel>>::data({nv::WorkspaceModel::fromMap(
                QJsonObject{{"id", "w1"}, {"studio_name", "Quiet Pine Games"}, {"currency_code", "USD"}},
                "owner")}));
        state->workspace.myPendingInvitations.set(AsyncValue<QList<nv::UserPendingInvitation>>::data({}));
        nv::ProjectModel p1, p2;
        p1.id = "p1", p1.workspaceId = "w1", p1.name = "Orbit Drifters";
        p2.id = "p2", p2.workspaceId = "w1", p2.name = "Lantern Hollow";
        state->projects.projects.list.set(AsyncValue<QList<nv::ProjectModel>>::data({p1, p2}));
        state->employees.rawEmployees.list.set(AsyncValue<QList<nv::EmployeeModel>>::data(
            {employee("e1", "Deniz Kaya", "Sanatçı", 1000, 250, "p2"),
             employee("e2", "Ece Demir", "Yapımcı", 2000, 500, nullptr)}));
        state->expenses.rawExpenses.list.set(AsyncValue<QList<nv::ExpenseModel>>::data(expenses));
        source->files.insert(kBase + "1741946400000_unity_fatura.png", receiptPicture());
        source->files.insert(kBase + "1741773600000_pixel_harbor_fatura.pdf", invoicePdf());
        state->navigationIndex.set(2);
        shell = nv::makeMainShell(*state, this);
        resize(width, height);
        // The shell is not in a layout, so its size is set by hand here and in resizeEvent to fill
        // this widget.
        shell->resize(size());
    }
    // Members are destroyed before the QWidget base deletes its children, so leaving the shell to
    // the base would let it outlive state. Deleting it here ends it while state still exists.
    ~ExpensesShot() override { delete shell; }
    void resizeEvent(QResizeEvent*) override {
        if (shell) shell->resize(size());
    }
    // Returns the first ExpensesScreen found under the shell, or null if there is none.
    nv::ExpensesScreen* screen() const { return shell->findChild<nv::ExpensesScreen*>(); }
    // The factory captures a copy of the shared source, so it keeps the source alive on its own.
    // The trailing {} leaves the last context member default-constructed.
    nv::ExpensesScreenContext context() {
        auto s = source;
        return {state->workspace.currentWorkspace,
                state->expenses,
                state->expenseActions,
                state->projects,
                state->employees,
                state->dropdownOptions,
                [s] { return std::shared_ptr<nv::ReceiptSource>(s); },
                {}};
    }
};

// Draws a dialog over the dimmed shot of the screen behind it.
QWidget* composite(ExpensesShot* base, QWidget* dialog) {
    // WA_DontShowOnScreen lets the base be shown, laid out and painted without a visible window,
    // so that grab() captures it.
    base->setAttribute(Qt::WA_DontShowOnScreen);
    base->show();
    nv::shots::settle(150);
    QPixmap picture = base->grab();
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->show();
    nv::shots::settle(250);
    QPainter p(&picture);
    // Darkens the whole captured screen with a semi-transparent slate fill (alpha 120 of 255)
    // before the dialog is drawn on top.
    p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    const QPixmap top = dialog->grab();
    // Centres the dialog, but its top edge is kept at least 10 px down. For a base 900 px tall and
    // a dialog 1000 px tall, (900-1000)/2 = -50, so the top is clamped to 10 and the dialog's
    // bottom runs past the picture.
    p.drawPixmap((base->width() - top.width()) / 2, qMax(10, (base->height() - top.height()) / 2), top);
    p.end();
    // The result is a new parentless widget with the composited pixmap in its "nvShot" property.
    auto* out = new QWidget;
    out->resize(base->size());
    out->setProperty("nvShot", picture);
    dialog->close();
    // The base, and the dialog parented to it, stay alive until the returned widget is destroyed,
    // and are then deleted together.
    QObject::connect(out, &QObject::destroyed, [base] { delete base; });
    return out;
}

// The which argument picks the variant. "edit" passes x1 (the PNG receipt) as the existing
// expense. "salary" picks the salaries category and then employee e1. "error" fills the fields,
// attaches a temp PDF and shows an upload failure. Any other value, such as "new", leaves the form
// empty.
QWidget* formShot(int width, const char* which) {
    auto* w = new ExpensesShot(width, 900, demoExpenses());
    const QString kind = QString::fromLatin1(which);
    std::optional<nv::ExpenseModel> existing;
    if (kind == u"edit") existing = demoExpenses().at(0);
    auto* form = new nv::ExpenseFormDialog(w->context().formContext(), existing, w);
    if (kind == u"salary") {
        const int salaries = form->categoryBox()->findData(QStringLiteral("salaries"));
        form->categoryBox()->setCurrentIndex(salaries);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so it is
        // emitted here by hand to make the form react as if the user had picked the entry.
        emit form->categoryBox()->activated(salaries);
        // If e1 is missing, findData returns -1, and setCurrentIndex(-1) clears the selection.
        const int deniz = form->employeeBox()->findData(QStringLiteral("e1"));
        form->employeeBox()->setCurrentIndex(deniz);
        emit form->employeeBox()->activated(deniz);
    }
    if (kind == u"error") {
        form->amountField()->setText(QStringLiteral("3600,00"));
        form->descriptionEdit()->setPlainText(QStringLiteral("Ana tema ve ortam sesleri"));
        // Writes the PDF bytes to a real temp path so that takeReceiptFile gets a file on disk. If
        // open fails, nothing is written, but the path is still passed on.
        const QString file = QDir::temp().filePath(QStringLiteral("pixel_harbor_fatura.pdf"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(invoicePdf());
        f.close();
        form->takeReceiptFile(file);
        // The failure text is set directly; no upload is attempted.
        form->showFailure(QStringLiteral("Fiş yüklenemedi: The object exceeded the maximum allowed size"));
    }
    // Sizes the form to its hint before compositing, so that grab() captures it at its natural
    // size.
    form->adjustSize();
    return composite(w, form);
}

QWidget* previewShot(int width, const char* receipt, const char* title) {
    auto* w = new ExpensesShot(width, 900, demoExpenses());
    // The dialog gets the shared source and the full address under kBase. The failure shot uses
    // x8's receipt, which has no entry in files, so fetch throws the 404 error.
    auto* d = new nv::ReceiptPreviewDialog(w->source, QString::fromUtf8(title),
                                           kBase + QString::fromUtf8(receipt), w);
    nv::shots::settle(200);
    return composite(w, d);
}

// The list shots return the ExpensesShot itself, so there is no dimming or dialog.
nv::shots::Registrar list1280("expenses_1280", [] { return new ExpensesShot(1280, 860, demoExpenses()); });
nv::shots::Registrar list700("expenses_700", [] { return new ExpensesShot(700, 1100, demoExpenses()); });
// The three filters combine. Of the demo expenses, only x1 has category software and project p1.
nv::shots::Registrar filtered("expenses_filtered_1280", [] {
    auto* w = new ExpensesShot(1280, 860, demoExpenses());
    w->state->expenses.categoryFilter.set(QStringLiteral("software"));
    w->state->expenses.projectFilter.set(QStringLiteral("p1"));
    w->state->expenses.searchQuery.set(QStringLiteral("unity"));
    return w;
});
// The {} becomes an empty expense list, so the screen has no rows to show.
nv::shots::Registrar empty("expenses_empty_1280", [] { return new ExpensesShot(1280, 860, {}); });
nv::shots::Registrar empty700("expenses_empty_700", [] { return new ExpensesShot(700, 900, {}); });

nv::shots::Registrar formNew("expense_form_new", [] { return formShot(1280, "new"); });
nv::shots::Registrar formEdit("expense_form_edit_receipt", [] { return formShot(1280, "edit"); });
nv::shots::Registrar formSalary("expense_form_salary", [] { return formShot(1280, "salary"); });
nv::shots::Registrar formError("expense_form_upload_error", [] { return formShot(1280, "error"); });
// The narrow form shot reuses the edit variant at 700 px.
nv::shots::Registrar formNarrow("expense_form_700", [] { return formShot(700, "edit"); });

nv::shots::Registrar previewImage("receipt_preview_image", [] {
    return previewShot(1280, "1741946400000_unity_fatura.png", "Unity Pro yıllık lisans");
});
nv::shots::Registrar previewPdf("receipt_preview_pdf", [] {
    return previewShot(1280, "1741773600000_pixel_harbor_fatura.pdf", "Ana tema ve ortam sesleri");
});
nv::shots::Registrar previewFailure("receipt_preview_failure", [] {
    return previewShot(1280, "1739008800000_fatura.png", "Geliştirici bilgisayarı");
});
nv::shots::Registrar previewNarrow("receipt_preview_pdf_700", [] {
    return previewShot(700, "1741773600000_pixel_harbor_fatura.pdf", "Ana tema ve ortam sesleri");
});

} // namespace
