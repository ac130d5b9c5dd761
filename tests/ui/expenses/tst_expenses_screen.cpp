/*
 * Drives ExpensesScreen and its ExpenseFormDialog against the in-memory Studio, under a Turkish
 * locale set before each case. Each case builds its own Studio, fills or leaves its lists, creates
 * the screen from studio.context() and then checks widgets, table model data and the expense
 * state's filters. Changes are made either through the widgets (key clicks, chip clicks, pick) or
 * by setting state values directly, and the screen is expected to follow both. File choosing is
 * replaced through ExpenseFormDialog::pickFileHook, and cleanup deletes every parentless top-level
 * window a case left open.
 */
#include "expenses_fixture.h"

#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/spinner_button.h"
#include "features/expenses/presentation/widgets/expense_table_model.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace nv;
using namespace expenses_test;

// Needed so QFETCH can carry WorkspacePermissions through the data table of rightsGateTheControls.
Q_DECLARE_METATYPE(nv::WorkspacePermissions)

namespace {

// Four expenses with known sums: total 2040 + 3200 + 800 + 1250 = 7290; linked to a project x1 +
// x3 = 2840; general x2 + x4 = 4450. Only x1 and x4 have receipts, and only x2 is paid by bank
// transfer.
QList<ExpenseModel> demo() {
    return {
        expense("x1", "Unity Pro lisansı", 2040, "software", QStringLiteral("p1"), kBase + "1_unity.png"),
        expense("x2", "Ofis kirası", 3200, "office_overhead", std::nullopt, std::nullopt, "Bank Transfer"),
        expense("x3", "Steam tanıtım", 800, "marketing", QStringLiteral("p2")),
        expense("x4", "Ocak maaşı", 1250, "salaries", std::nullopt, kBase + "2_bordro.pdf"),
    };
}

// Ids in the table model's row order, after search and filters are applied.
QStringList shownIds(const ExpensesScreen& s) {
    QStringList out;
    for (const ExpenseModel& e : s.model()->rows()) out << e.id;
    return out;
}

// The entries of an option box as "id=label".
QStringList entries(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemData(i).toString() + u'=' + box->itemText(i);
    return out;
}

// setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to act
// like a user's choice.
void pick(OptionComboBox* box, const QString& id) {
    const int i = box->findData(id);
    QVERIFY2(i >= 0, qPrintable(id));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

} // namespace

class TstExpensesScreen : public QObject {
    Q_OBJECT
private slots:
    // The Turkish locale gives the "7.290,00" grouping and decimal comma that the amount checks
    // expect.
    void init() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    // QPointer turns null if deleting one window already destroyed another, and deleting a null
    // pointer does nothing.
    void cleanup() {
        // Windows left open by a case (dialogs own their popups, so only parentless ones).
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) open << w;
        for (const QPointer<QWidget>& w : open) delete w.data();
    }

    // The owner row gets every control even with no permission flags, while member rows are gated
    // flag by flag.
    void rightsGateTheControls_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<WorkspacePermissions>("permissions");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QStringList>("actions");
        const WorkspacePermissions none{};
        QTest::newRow("owner without permissions")
            << "owner" << none << true << true << QStringList{"edit", "delete"};
        QTest::newRow("member adds, cannot delete")
            << "member" << none.copyWith({.viewExpenses = true, .addExpense = true}) << true << true
            << QStringList{"edit"};
        QTest::newRow("accountant deletes only")
            << "member" << none.copyWith({.viewExpenses = true, .deleteExpense = true}) << true << false
            << QStringList{"delete"};
        QTest::newRow("viewer without view") << "viewer" << none << false << false << QStringList{};
    }
    // With view false the content is hidden but the header still shows; the empty-state button and
    // the form both follow the add right.
    void rightsGateTheControls() {
        QFETCH(QString, role);
        QFETCH(WorkspacePermissions, permissions);
        QFETCH(bool, view);
        QFETCH(bool, add);
        QFETCH(QStringList, actions);
        Studio studio(role, permissions);
        studio.setExpenses({});
        ExpensesScreen screen(studio.context());
        screen.resize(1280, 800);
        screen.show();
        QCOMPARE(screen.content()->isVisible(), view);
        QVERIFY(screen.findChild<QLabel*>("expensesTitle")->isVisible()); // the header always
        QCOMPARE(screen.addButton()->isEnabled(), add);
        QStringList shown;
        // The row actions are read from the table's delegate, so only allowed actions are offered
        // on each row.
        auto* delegate = qobject_cast<RecordItemDelegate*>(screen.list()->table()->itemDelegate());
        for (const RowAction& a : delegate->actions()) shown << a.id;
        QCOMPARE(shown, actions);
        if (view) {
            // An empty expense list shows the Empty face, whose action button appears only with
            // the add right.
            QCOMPARE(screen.list()->face(), StateView::Face::Empty);
            QPushButton* first = screen.list()->states()->emptyActionButton();
            QCOMPARE(first->isVisibleTo(&screen), add);
            if (add) QCOMPARE(first->text(), QStringLiteral("İlk Gideri Kaydet"));
        }
        // openForm returns nullptr when adding is not allowed.
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        QCOMPARE(form != nullptr, add);
        if (form) QCOMPARE(form->categoryAddLink() != nullptr, role == u"owner"); // "Ekle" needs canManage
    }

    // Checks the three summary cards against the sums of demo() and the row roles of the table
    // model.
    void summaryAndRows() {
        Studio studio;
        studio.setExpenses(demo());
        ExpensesScreen screen(studio.context());
        screen.resize(1280, 800);
        screen.show();
        QCOMPARE(shownIds(screen), (QStringList{"x1", "x2", "x3", "x4"}));
        QCOMPARE(screen.totalCard()->caption(), QStringLiteral("4 kayıtlı harcama"));
        // 7290 under the Turkish locale is written "7.290,00".
        QVERIFY2(screen.totalCard()->value().contains("7.290,00"), qPrintable(screen.totalCard()->value()));
        QVERIFY(screen.projectCard()->value().contains("2.840,00"));
        QVERIFY(screen.generalCard()->value().contains("4.450,00"));
        const ExpenseTableModel* m = screen.model();
        // Row 0 (x1, project p1) shows the project name as its badge; row 1 (x2, no project) shows
        // "Genel Gider".
        QCOMPARE(m->index(0, ExpenseTableModel::DescriptionColumn).data(recordrole::Badge).toString(),
                 "Star Forge");
        QCOMPARE(m->index(1, ExpenseTableModel::DescriptionColumn).data(recordrole::Badge).toString(),
                 "Genel Gider");
        // The stored payment method "Bank Transfer" is shown with its Turkish label.
        QCOMPARE(m->index(1, ExpenseTableModel::CategoryColumn).data(recordrole::Secondary).toString(),
                 QStringLiteral("Banka Havalesi / EFT"));
        QCOMPARE(m->index(0, ExpenseTableModel::ReceiptColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Fişi Görüntüle"));
        // Row 1 has no receipt, so its receipt cell has no tooltip at all.
        QVERIFY(!m->index(1, ExpenseTableModel::ReceiptColumn).data(Qt::ToolTipRole).isValid());
        // Amounts are shown negative, as money spent.
        QVERIFY(m->index(0, ExpenseTableModel::AmountColumn).data().toString().startsWith(u'-'));
        // Narrow: the cards stack.
        auto* row = qobject_cast<ResponsiveRow*>(screen.totalCard()->parentWidget());
        QVERIFY(row->isSideBySide());
        screen.resize(700, 900);
        // Lets the resize reach the layout before the row's arrangement is checked.
        QApplication::processEvents();
        QVERIFY(!row->isSideBySide());
    }

    // Search, category chips and the project selector each write the expense state and narrow the
    // rows.
    void searchChipsAndProjectFilter() {
        Studio studio;
        studio.setExpenses(demo());
        ExpensesScreen screen(studio.context());
        screen.show();
        auto& s = studio.state->expenses;
        QTest::keyClicks(screen.filterBar()->searchField(), "Credit");
        QCOMPARE(s.searchQuery.get(), QStringLiteral("Credit"));
        // Only x2 is paid by bank transfer, so searching "Credit" keeps the other three.
        QCOMPARE(shownIds(screen), (QStringList{"x1", "x3", "x4"})); // the stored id, not the Turkish label
        screen.filterBar()->searchField()->clear();
        QCOMPARE(shownIds(screen).size(), 4);

        Chip* marketing = nullptr;
        for (Chip* c : screen.chips()->chips())
            if (c->id() == "marketing") marketing = c;
        QVERIFY(marketing);
        marketing->click();
        QCOMPARE(s.categoryFilter.get(), std::optional<QString>("marketing"));
        QCOMPARE(shownIds(screen), QStringList{"x3"});
        marketing->click(); // the selected chip again: all categories
        QCOMPARE(s.categoryFilter.get(), std::nullopt);
        QCOMPARE(shownIds(screen).size(), 4);

        // The two fixed entries come before the projects, in the order of the project list.
        QCOMPARE(entries(screen.projectFilter()),
                 (QStringList{"__all__=Tüm Projeler ve Genel Giderler", "__general__=Genel Stüdyo Gideri",
                              "p1=Star Forge", "p2=Lantern Hollow"}));
        pick(screen.projectFilter(), "__general__");
        QCOMPARE(s.projectFilter.get(), std::optional<QString>("__general__"));
        // Only x2 and x4 have no project.
        QCOMPARE(shownIds(screen), (QStringList{"x2", "x4"}));
        pick(screen.projectFilter(), "p2");
        QCOMPARE(shownIds(screen), QStringList{"x3"});
        // A stored filter the selector does not know shows the first entry.
        s.projectFilter.set(QStringLiteral("gone"));
        // The selector falls back to kAllProjects rather than keeping a stale choice.
        QCOMPARE(screen.projectFilter()->value(), ExpensesScreen::kAllProjects);
        // While projects load, no selector.
        studio.state->projects.projects.list.set(AsyncValue<QList<ProjectModel>>::loading());
        QVERIFY(!screen.projectFilter()->isVisible());
    }

    // Filters set before the screen exists must be shown in the search field and the chips when it
    // is built.
    void stateSetElsewhereShowsInTheBar() {
        Studio studio;
        studio.state->expenses.searchQuery.set(QStringLiteral("ofis"));
        studio.state->expenses.categoryFilter.set(QStringLiteral("office_overhead"));
        studio.setExpenses(demo());
        ExpensesScreen screen(studio.context());
        QCOMPARE(screen.filterBar()->searchField()->text(), QStringLiteral("ofis"));
        QCOMPARE(screen.chips()->selected(), QStringLiteral("office_overhead"));
        QCOMPARE(shownIds(screen), QStringList{"x2"});
        // The list changes while the search stands: the new expense's texts are searched too.
        studio.setExpenses(
            demo() << expense("x5", "Ofis interneti", 90, "office_overhead", std::nullopt, std::nullopt));
        // x5 matches "ofis" and the office_overhead category, so it joins x2 without the filters
        // being set again.
        QCOMPARE(shownIds(screen), (QStringList{"x2", "x5"}));
    }

    // No expenses are set here, so the list starts on the Loading face and then follows each
    // change of the raw list.
    void loadingAndErrorFaces() {
        Studio studio;
        ExpensesScreen screen(studio.context());
        QCOMPARE(screen.list()->face(), StateView::Face::Loading);
        studio.state->expenses.rawExpenses.list.set(AsyncValue<QList<ExpenseModel>>::error("bozuk satır"));
        QCOMPARE(screen.list()->face(), StateView::Face::Error);
        studio.setExpenses(demo());
        QCOMPARE(screen.list()->face(), StateView::Face::Content);
    }

    void deleteConfirmationText() {
        Studio studio;
        studio.setExpenses(demo());
        ExpensesScreen screen(studio.context());
        // demo().at(1) is x2, whose description "Ofis kirası" appears in the message.
        auto* dialog = qobject_cast<ConfirmDialog*>(screen.confirmDelete(demo().at(1)));
        QVERIFY(dialog);
        QCOMPARE(dialog->messageLabel()->text(),
                 QStringLiteral(
                     "Bu gider kaydını (Ofis kirası) silmek istediğinize emin misiniz? Fatura veya fiş eki "
                     "varsa bulut depolamadan da silinecektir."));
        QCOMPARE(dialog->primaryButton()->text(), QStringLiteral("Gideri Sil"));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Gideri Sil"));
        // Closes the dialog so it does not stay open after the case.
        dialog->reject();
    }

    // Checks the defaults of a new form, then submits it empty.
    void newFormDefaultsAndChecks() {
        Studio studio;
        studio.setExpenses({});
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        QVERIFY(form);
        QCOMPARE(form->titleLabel()->text(), QStringLiteral("Yeni Gider Ekle"));
        QCOMPARE(form->primaryButton()->text(), QStringLiteral("Gideri Kaydet"));
        // TRY comes from the currency code of the studio workspace.
        QCOMPARE(form->amountLabeled()->label()->text(), QStringLiteral("Tutar (TRY) *"));
        QCOMPARE(form->categoryBox()->value(), QStringLiteral("software"));
        QCOMPARE(form->paymentBox()->value(), QStringLiteral("Credit Card"));
        QCOMPARE(form->projectBox()->currentText(),
                 QStringLiteral("Genel Stüdyo Gideri (Projeye Bağlı Değil)"));
        QCOMPARE(form->dateField()->first(), QDate(2020, 1, 1));
        QCOMPARE(form->dateField()->last(), QDate(2035, 1, 1));
        // The default date is today, read from the clock.
        QCOMPARE(form->dateField()->date(), QDate::currentDate());
        QCOMPARE(form->receiptButton()->text(), QStringLiteral("Fiş / Fatura Ekle (PNG, JPG, PDF)"));
        QVERIFY(!form->receiptBox()->isVisibleTo(form));
        QVERIFY(form->categoryAddLink()); // the owner may manage the option lists
        QVERIFY(form->paymentAddLink());
        // With no amount and no description the submit sets both field errors and the form stays
        // open.
        form->submit();
        QApplication::processEvents();
        QCOMPARE(form->amountLabeled()->error(), QStringLiteral("Tutar giriniz"));
        QCOMPARE(form->descriptionLabeled()->error(), QStringLiteral("Lütfen bir açıklama girin"));
        QVERIFY(form->isVisible());
    }

    // The employee field appears only for the salaries category and fills the amount, description
    // and project from the chosen employee.
    void employeeSelector() {
        Studio studio;
        studio.setExpenses({});
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        QVERIFY(!form->employeeField()->isVisibleTo(form));
        pick(form->categoryBox(), "salaries");
        QVERIFY(form->employeeField()->isVisibleTo(form));
        // Active employees only, after the "no employee" entry.
        QCOMPARE(entries(form->employeeBox()),
                 (QStringList{"__none__=Seçilmedi (Genel Maaş Gideri)", "e1=Deniz Kaya (Sanatçı)",
                              "e2=Ece Demir (Yapımcı)"}));
        form->descriptionEdit()->setPlainText("Ocak primi");
        pick(form->employeeBox(), "e1");
        // e1's amount is salary plus employer cost: 1000 + 250 = 1250.00.
        QCOMPARE(form->amountField()->text(), QStringLiteral("1250.00"));
        // A description already typed is not replaced.
        QCOMPARE(form->descriptionEdit()->toPlainText(), QStringLiteral("Ocak primi")); // own text stays
        // The project comes from e1's primary project, p2.
        QCOMPARE(form->selectedProject(), std::optional<QString>("p2"));
        form->descriptionEdit()->clear();
        pick(form->employeeBox(), "e2"); // studio overhead: the project is cleared
        // With the description cleared, choosing e2 writes a salary text built from the name and
        // title.
        QCOMPARE(form->descriptionEdit()->toPlainText(),
                 QStringLiteral("Maaş Ödemesi - Ece Demir (Yapımcı)"));
        QCOMPARE(form->selectedProject(), std::nullopt);
        // e2's amount is 2000 + 500 = 2500.00.
        QCOMPARE(form->amountField()->text(), QStringLiteral("2500.00"));
        // Away from salaries: hidden, the choice stays.
        pick(form->categoryBox(), "software");
        QVERIFY(!form->employeeField()->isVisibleTo(form));
        // Hiding the field keeps the chosen employee.
        QCOMPARE(form->selectedEmployee(), std::optional<QString>("e2"));
        pick(form->categoryBox(), "salaries");
        // The "no employee" entry clears the selection.
        pick(form->employeeBox(), "__none__");
        QCOMPARE(form->selectedEmployee(), std::nullopt);
        // While the employees load, no selector.
        studio.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::loading());
        QVERIFY(!form->employeeField()->isVisibleTo(form));
    }

    // An edited expense keeps values that are no longer offered: an inactive employee, an unknown
    // category, a payment method and a project that is gone.
    void departedEmployeeAndDeletedOptionStay() {
        Studio studio;
        ExpenseModel old = expense("x9", "Maaş Ödemesi - Mert", 1000, "salaries");
        old.employeeId = QStringLiteral("e3"); // no longer active
        ExpenseModel custom = expense("x8", "Eski kategori", 10, "travel_custom", QStringLiteral("p-gone"));
        custom.projectName = QStringLiteral("Arşiv Projesi");
        custom.paymentMethod = QStringLiteral("Gift Card");
        studio.setExpenses({old, custom});
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(old);
        QCOMPARE(form->employeeBox()->currentText(), QStringLiteral("Mert Ayrılan (Tester)"));
        // e3 is not in the active list, so the box adds a temporary entry for it.
        QVERIFY(form->employeeBox()->hasTemporaryEntry());
        QCOMPARE(form->selectedEmployee(), std::optional<QString>("e3"));
        form->reject();
        form = screen.openForm(custom);
        QCOMPARE(form->categoryBox()->value(), QStringLiteral("travel_custom"));
        // An unknown category is shown by its stored id.
        QCOMPARE(form->categoryBox()->currentText(), QStringLiteral("travel_custom"));
        QCOMPARE(form->paymentBox()->currentText(), QStringLiteral("Gift Card"));
        // A missing project is shown by the project name stored on the expense.
        QCOMPARE(form->projectBox()->currentText(), QStringLiteral("Arşiv Projesi"));
        QCOMPARE(form->selectedProject(), std::optional<QString>("p-gone"));
    }

    // Walks the receipt area through its states for an expense that already has a receipt:
    // existing, marked for removal, undone, replaced by a picked file, and back.
    void editFormAndReceiptFlags() {
        Studio studio;
        const ExpenseModel withReceipt = demo().at(0);
        studio.setExpenses(demo());
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(withReceipt);
        QCOMPARE(form->titleLabel()->text(), QStringLiteral("Gideri Düzenle"));
        QCOMPARE(form->primaryButton()->text(), QStringLiteral("Değişiklikleri Kaydet"));
        QCOMPARE(form->amountField()->text(), QStringLiteral("2040.00"));
        QCOMPARE(form->selectedProject(), std::optional<QString>("p1"));
        QCOMPARE(form->receiptBoxText()->text(), QStringLiteral("Mevcut fiş / fatura yüklü"));
        QCOMPARE(form->receiptBoxButton()->toolTip(), QStringLiteral("Fişi Kaldır"));
        QCOMPARE(form->receiptButton()->text(), QStringLiteral("Fatura Dosyasını Değiştir"));

        // The first click marks the receipt for removal, and the second click undoes it.
        form->receiptBoxButton()->click();
        QVERIFY(form->removeReceiptFlag());
        QCOMPARE(form->receiptBoxText()->text(),
                 QStringLiteral("Fatura eki silinmek üzere işaretlendi. Kaydettiğinizde kaldırılacaktır."));
        QCOMPARE(form->receiptBoxButton()->text(), QStringLiteral("Geri Al"));
        QCOMPARE(form->receiptButton()->text(), QStringLiteral("Fiş / Fatura Ekle (PNG, JPG, PDF)"));
        form->receiptBoxButton()->click();
        QVERIFY(!form->removeReceiptFlag());
        QCOMPARE(form->receiptArea(), expense_form::ReceiptArea::Existing);

        // Marked for removal, then a new file: the new one replaces and the flag clears.
        form->receiptBoxButton()->click();
        QTemporaryDir dir;
        const QString path = dir.filePath("yeni fatura.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n%%EOF\n");
        f.close();
        // The hook replaces the file chooser; it stays set for the rest of the case, so it is set
        // again below.
        ExpenseFormDialog::pickFileHook() = [path](QWidget*) { return path; };
        form->receiptButton()->click();
        QCOMPARE(form->receiptArea(), expense_form::ReceiptArea::Picked);
        QVERIFY(!form->removeReceiptFlag());
        QCOMPARE(form->pickedFileName(), QStringLiteral("yeni fatura.pdf"));
        QCOMPARE(form->receiptBoxButton()->toolTip(), QStringLiteral("Dosya seçimini iptal et"));
        form->receiptBoxButton()->click();
        QCOMPARE(form->receiptArea(), expense_form::ReceiptArea::Existing);
        QVERIFY(form->pickedFileName().isEmpty());

        // Cancelling the chooser changes nothing; a file of another type is refused.
        ExpenseFormDialog::pickFileHook() = [](QWidget*) { return QString(); };
        form->receiptButton()->click();
        QCOMPARE(form->receiptArea(), expense_form::ReceiptArea::Existing);
        QVERIFY(form->failure().isEmpty());
        // Both a refused type and a missing file set a failure text and leave the receipt area as
        // it was.
        form->takeReceiptFile(dir.filePath("kurulum.exe"));
        QVERIFY(form->failure().startsWith(QStringLiteral("Dosya seçilemedi: ")));
        form->takeReceiptFile(dir.filePath("kayip.png")); // not there
        QVERIFY(form->failure().startsWith(QStringLiteral("Dosya seçilemedi: ")));
        QCOMPARE(form->receiptArea(), expense_form::ReceiptArea::Existing);
    }

    // Sends a drag-enter and a drop with a local PNG path, then a drag-enter with a text file that
    // the form must refuse.
    void droppedFileIsAttached() {
        Studio studio;
        studio.setExpenses({});
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        form->show();
        QTemporaryDir dir;
        const QString path = dir.filePath("fis.png");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
        f.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &drop);
        QCOMPARE(form->pickedFileName(), QStringLiteral("fis.png"));

        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(dir.filePath("notlar.txt"))});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        // Qt events start out accepted, so the flag is cleared first; the check then shows only
        // the form's own decision.
        refused.setAccepted(false);
        QApplication::sendEvent(form, &refused);
        QVERIFY(!refused.isAccepted());
    }

    // Fills valid values so the submit passes the field checks and reaches the controller.
    void failedSaveKeepsTheFormOpen() {
        // No backend: the controller refuses and the form shows why, with the values kept.
        Studio studio;
        studio.setExpenses({});
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        form->show();
        // "120,5" uses the Turkish decimal comma.
        form->amountField()->setText("120,5");
        form->descriptionEdit()->setPlainText("Ses paketi");
        form->primaryButton()->click();
        // The save runs asynchronously, so QTRY_VERIFY polls until the form is no longer busy.
        QTRY_VERIFY(!form->isBusy());
        QCOMPARE(form->failure(), QStringLiteral("The backend is not available."));
        QVERIFY(form->isVisible());
        QCOMPARE(form->amountField()->text(), QStringLiteral("120,5"));
        QCOMPARE(form->descriptionEdit()->toPlainText(), QStringLiteral("Ses paketi"));
    }

    // The project area of the form follows the project list: a progress bar while loading, an
    // error text on failure, and the box once data arrives.
    void projectListStates() {
        Studio studio;
        studio.state->projects.projects.list.set(AsyncValue<QList<ProjectModel>>::loading());
        ExpensesScreen screen(studio.context());
        ExpenseFormDialog* form = screen.openForm(std::nullopt);
        QVERIFY(form->projectProgress()->isVisibleTo(form));
        QVERIFY(!form->projectBox()->isVisibleTo(form));
        studio.state->projects.projects.list.set(AsyncValue<QList<ProjectModel>>::error("zaman aşımı"));
        QVERIFY(form->projectError()->isVisibleTo(form));
        QCOMPARE(form->projectError()->text(),
                 QStringLiteral("Projeler yüklenirken hata oluştu: zaman aşımı"));
        studio.state->projects.projects.list.set(
            AsyncValue<QList<ProjectModel>>::data({project("p1", "Star Forge")}));
        QVERIFY(form->projectBox()->isVisibleTo(form));
        QVERIFY(!form->projectProgress()->isVisibleTo(form));
    }
};

QTEST_MAIN(TstExpensesScreen)
#include "tst_expenses_screen.moc"
