/*
 * Tests the rules behind the expense form and its neighbours. These cover amount and description
 * validation and the salary auto-fill from a chosen employee. They also cover the receipt area's
 * state and button text, accepted receipt file types, and receipt names read from stored addresses
 * and turned into local file names. Expense rights per workspace role and the semicolon-separated
 * CSV export are checked too. Each check compares the exact user-facing Turkish text, so a wording
 * change in the rules fails here.
 */
#include "features/expenses/domain/expense_export.h"
#include "features/expenses/domain/expense_form_rules.h"
#include "features/expenses/domain/expense_rights.h"
#include "features/expenses/domain/receipt_rules.h"

#include <QTest>

using namespace nv;
using namespace nv::expense_form;

// QTest data columns and QFETCH can only carry types known to the meta-type system, so the
// optionals and the enum are registered here.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(nv::expense_form::ReceiptArea)

class TstExpenseFormRules : public QObject {
    Q_OBJECT
private slots:
    // After trimming, empty input gives "Tutar giriniz". Zero, negative or unparseable text gives
    // "Geçersiz tutar". A decimal comma is accepted like a dot, so "1250,50" parses to 1250.5.
    void amount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("empty") << ""
                               << "Tutar giriniz" << std::optional<double>();
        QTest::newRow("blank") << "   "
                               << "Tutar giriniz" << std::optional<double>();
        QTest::newRow("zero") << "0"
                              << "Geçersiz tutar" << std::optional<double>();
        QTest::newRow("negative") << "-5"
                                  << "Geçersiz tutar" << std::optional<double>();
        QTest::newRow("letters") << "abc"
                                 << "Geçersiz tutar" << std::optional<double>();
        // A dot for thousands and a comma for decimals gives two dots: refused.
        QTest::newRow("thousands separator") << "1.250,50"
                                             << "Geçersiz tutar" << std::optional<double>();
        QTest::newRow("comma decimals") << "1250,50"
                                        << "" << std::optional<double>(1250.5);
        QTest::newRow("dot decimals") << "1250.50"
                                      << "" << std::optional<double>(1250.5);
        QTest::newRow("surrounding blanks") << " 12 "
                                            << "" << std::optional<double>(12);
    }
    void amount() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(std::optional<double>, value);
        // The two functions agree: the error is empty exactly when parseAmount yields a value.
        QCOMPARE(amountError(text), error);
        QCOMPARE(parseAmount(text), value);
    }

    // Input that is only whitespace, newlines included, counts as empty; valid input gives a null
    // QString.
    void description() {
        QCOMPARE(descriptionError(""), QStringLiteral("Lütfen bir açıklama girin"));
        QCOMPARE(descriptionError(" \n "), QStringLiteral("Lütfen bir açıklama girin"));
        QCOMPARE(descriptionError("Steam"), QString());
    }

    // The selector depends on a case-sensitive match of the category id alone; a translated label
    // does not count.
    void employeeSelectorOnlyForSalaries() {
        QVERIFY(showsEmployeeSelector("salaries"));
        QVERIFY(!showsEmployeeSelector("Salaries")); // exactly the id
        QVERIFY(!showsEmployeeSelector("maaş"));
        QVERIFY(!showsEmployeeSelector("software"));
    }

    // The amount text always has two decimals of the total cost. The description is replaced only
    // when it is empty or holds earlier auto-filled salary text, and the user's own text yields no
    // new description. An overhead employee sets changeProject with no project. A primary project
    // sets it to that project. No project, or an empty project id, leaves the current selection
    // alone.
    void salaryFill_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("overhead");
        QTest::addColumn<std::optional<QString>>("primaryProject");
        QTest::addColumn<std::optional<QString>>("newDescription");
        QTest::addColumn<bool>("changeProject");
        QTest::addColumn<std::optional<QString>>("project");
        const auto none = std::optional<QString>();
        const QString filled = QStringLiteral("Maaş Ödemesi - Deniz Kaya (Sanatçı)");
        QTest::newRow("empty description, overhead")
            << "" << true << std::optional<QString>("p1") << std::optional<QString>(filled) << true << none;
        QTest::newRow("earlier salary text, project")
            << "Maaş Ödemesi - Eski" << false << std::optional<QString>("p1")
            << std::optional<QString>(filled) << true << std::optional<QString>("p1");
        QTest::newRow("own text kept, no project") << "Ocak primi" << false << none << none << false << none;
        QTest::newRow("empty project id keeps selection")
            << "x" << false << std::optional<QString>("") << none << false << none;
    }
    void salaryFill() {
        QFETCH(QString, description);
        QFETCH(bool, overhead);
        QFETCH(std::optional<QString>, primaryProject);
        QFETCH(std::optional<QString>, newDescription);
        QFETCH(bool, changeProject);
        QFETCH(std::optional<QString>, project);
        // The employee is passed as name, title, total cost 1000 + 250, overhead flag and primary
        // project.
        const SalaryFill fill = expense_form::salaryFill(
            {"Deniz Kaya", "Sanatçı", 1000 + 250, overhead, primaryProject}, description);
        QCOMPARE(fill.amountText, QStringLiteral("1250.00"));
        QCOMPARE(fill.description, newDescription);
        QCOMPARE(fill.changeProject, changeProject);
        QCOMPARE(fill.projectId, project);
    }

    // A newly picked file wins over everything, even a stored receipt marked for removal. A marked
    // receipt with nothing picked shows as MarkedForRemoval with the add button. The change-file
    // text appears only when a file is shown, picked or existing.
    void receiptArea_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<ReceiptArea>("area");
        QTest::addColumn<QString>("button");
        const QString change = QStringLiteral("Fatura Dosyasını Değiştir");
        const QString add = QStringLiteral("Fiş / Fatura Ekle (PNG, JPG, PDF)");
        QTest::newRow("new, nothing") << false << false << false << ReceiptArea::None << add;
        QTest::newRow("new, picked") << false << false << true << ReceiptArea::Picked << change;
        QTest::newRow("stored") << true << false << false << ReceiptArea::Existing << change;
        QTest::newRow("stored, marked") << true << true << false << ReceiptArea::MarkedForRemoval << add;
        QTest::newRow("stored, marked, picked") << true << true << true << ReceiptArea::Picked << change;
    }
    void receiptArea() {
        QFETCH(bool, stored);
        QFETCH(bool, remove);
        QFETCH(bool, picked);
        QFETCH(ReceiptArea, area);
        QFETCH(QString, button);
        QCOMPARE(expense_form::receiptArea(stored, remove, picked), area);
        QCOMPARE(receiptButtonText(area), button);
    }

    // Only the final suffix counts, regardless of case: "notes.pdf.txt" is refused, and so is a
    // bare "pdf" with no dot. Spaces and non-ASCII letters in the name are allowed.
    void receiptTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        for (const char* ok : {"a.jpg", "b.JPEG", "c.png", "d.webp", "e.PDF", "fiş 03.png"})
            QTest::newRow(ok) << ok << true;
        for (const char* no : {"a.gif", "kurulum.exe", "pdf", "notes.pdf.txt", ""})
            QTest::newRow(*no ? no : "empty") << no << false;
    }
    void receiptTypes() {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(isReceiptFileName(name), allowed);
    }

    // Every accepted extension must appear as "*.ext" in the dialog filter, so the filter and the
    // accepted list stay in step.
    void receiptFilterNamesEveryType() {
        const QString filter = receiptFileFilter();
        for (const QString& ext : receiptExtensions())
            QVERIFY2(filter.contains("*." + ext), qPrintable(filter));
    }

    // The name is the last path segment, percent-decoded, with a leading digits-and-underscore
    // prefix removed. The query string is ignored, and a segment made only of digits is kept
    // whole. With no path segment the fallback "receipt_attachment" is used. isPdfReceipt checks
    // that name's extension regardless of case.
    void fileName_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pdf");
        const QString base = QStringLiteral("https://api.example.com/storage/v1/object/public/receipts/w1/");
        QTest::newRow("upload time removed") << base + "1700000000001_fatura.png"
                                             << "fatura.png" << false;
        QTest::newRow("percent-decoded")
            << base + "1700000000001_fi%C5%9F%2003.png" << QStringLiteral("fiş 03.png") << false;
        QTest::newRow("capital PDF") << base + "1_EKSTRE.PDF"
                                     << "EKSTRE.PDF" << true;
        QTest::newRow("query ignored") << base + "2_a.pdf?token=x"
                                       << "a.pdf" << true;
        QTest::newRow("only digits kept") << base + "12345"
                                          << "12345" << false;
        QTest::newRow("no path") << "https://api.example.com"
                                 << "receipt_attachment" << false;
        QTest::newRow("host and slash") << "https://api.example.com/"
                                        << "receipt_attachment" << false;
    }
    void fileName() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(bool, pdf);
        QCOMPARE(receiptFileName(address), name);
        QCOMPARE(isPdfReceipt(address), pdf);
    }

    // Slashes, backslashes and colons become underscores, then leading dots are stripped. For
    // example, "../../etc/passwd" first becomes ".._.._etc_passwd" and then "_.._etc_passwd".
    // "..." strips to nothing, so the fallback name is used.
    void localFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("local");
        QTest::newRow("plain") << QStringLiteral("fiş 03.png") << QStringLiteral("fiş 03.png");
        QTest::newRow("separators") << "../../etc/passwd"
                                    << "_.._etc_passwd";
        QTest::newRow("backslash and colon") << "C:\\x.pdf"
                                             << "C__x.pdf";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        QTest::newRow("nothing left") << "..."
                                      << "receipt_attachment";
    }
    void localFileName() {
        QFETCH(QString, name);
        QFETCH(QString, local);
        QCOMPARE(localReceiptFileName(name), local);
    }

    // The owner gets all three rights even with empty permissions. A member's view comes only from
    // viewExpenses, and a viewer with empty permissions gets nothing.
    void rights_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("remove");
        QTest::newRow("owner, no permissions") << "owner" << true << true << true;
        QTest::newRow("member, only view") << "member" << true << false << false;
        QTest::newRow("member, nothing") << "viewer" << false << false << false;
    }
    void rights() {
        QFETCH(QString, role);
        QFETCH(bool, view);
        QFETCH(bool, add);
        QFETCH(bool, remove);
        WorkspaceModel w;
        w.id = "w1";
        w.role = role;
        w.permissions = WorkspacePermissions{};
        if (role == u"member") w.permissions.viewExpenses = true;
        const ExpenseRights r = ExpenseRights::of(w);
        QCOMPARE(r.view, view);
        QCOMPARE(r.add, add);
        QCOMPARE(r.remove, remove);
        // With no workspace, every right is false.
        QCOMPARE(ExpenseRights::of(std::nullopt), ExpenseRights{});
        WorkspaceModel adder = w;
        // The permissions are replaced by a fresh set holding only addExpense. That grants add to
        // any role, but a member loses view, and remove stays with the owner.
        adder.permissions = WorkspacePermissions{}.copyWith({.addExpense = true});
        QCOMPARE(ExpenseRights::of(adder), (ExpenseRights{role == u"owner", true, role == u"owner"}));
    }

    // The expected lines show the export's rules. The header names the currency in the amount
    // column. Dates appear as dd.MM.yyyy and amounts use a decimal comma. Category and payment ids
    // appear as Turkish labels. A field starting with "=" gets an apostrophe in front, is quoted,
    // and has its inner quotes doubled; a field containing ";" is quoted too. The project column
    // follows projectId, so b shows "Genel Gider" despite keeping a project name. An empty receipt
    // address counts as no receipt.
    void csv() {
        ExpenseModel a;
        a.id = "a";
        a.workspaceId = "w1";
        a.description = "=HYPERLINK(\"x\")";
        a.category = "software";
        a.paymentMethod = "Bank Transfer";
        a.amount = 1250.5;
        a.date = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
        a.projectId = "p1";
        a.projectName = "Star Forge";
        a.receiptUrl = "https://x/storage/v1/object/public/receipts/w1/1_a.png";
        ExpenseModel b = a;
        b.id = "b";
        b.description = "Kira; Mart";
        b.projectId.reset();
        b.receiptUrl = QString();
        b.category = "travel";
        const QByteArray bytes = expensesCsv({a, b}, "TRY").toBytes();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // the byte-order mark
        // mid(3) skips the three byte-order-mark bytes, and SkipEmptyParts drops the empty piece
        // after the final CRLF.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Tarih;Açıklama;Kategori;Proje;Ödeme Yöntemi;Tutar (TRY);Fiş Eki"));
        QCOMPARE(lines[1], QStringLiteral("05.03.2025;\"'=HYPERLINK(\"\"x\"\")\";Yazılım ve Lisanslar;Star "
                                          "Forge;Banka Havalesi / EFT;1250,50;Var"));
        QCOMPARE(
            lines[2],
            QStringLiteral(
                "05.03.2025;\"Kira; Mart\";Diğer Giderler;Genel Gider;Banka Havalesi / EFT;1250,50;Yok"));
    }
};

// The moc include is required because the Q_OBJECT test class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstExpenseFormRules)
#include "tst_expense_form_rules.moc"
