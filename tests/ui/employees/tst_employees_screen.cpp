/*
 * Covers the employee form dialog, the employees screen and the payroll run dialog. Form builds an
 * EmployeeFormDialog over plain state values and records each employee its save callback receives,
 * then returns a chosen answer; RunGate stands in for the payroll run, recording its arguments and
 * holding the coroutine until the test calls open() with a result. Screen tests go through the
 * Studio fixture: they set the raw employee stream, build an EmployeesScreen over the fixture's
 * state, and read notices and widget state back. Form validation is checked both through static
 * rule functions and through the live fields, so the two must agree.
 */
#include "../studio_fixture.h"

#include "core/utils/csv_writer.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/spinner_button.h"
#include "features/employees/presentation/employee_export.h"
#include "features/employees/presentation/screens/employees_screen.h"
#include "features/employees/presentation/widgets/employee_form_dialog.h"
#include "features/employees/presentation/widgets/payroll_run_dialog.h"

#include <QCoro/QCoroSignal>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QValidator>

using namespace nv;
using namespace studio_test;

namespace {

// Builds an employee in workspace w1 with a fixed hire date; it is studio overhead exactly when no
// project id is given, and its status defaults to active.
EmployeeModel employee(const QString& id, const QString& name, double salary, double burden,
                       const QString& status = QStringLiteral("active"),
                       std::optional<QString> projectId = {}) {
    EmployeeModel e;
    e.id = id;
    e.workspaceId = QStringLiteral("w1");
    e.fullName = name;
    e.roleTitle = QStringLiteral("Geliştirici");
    e.baseSalary = salary;
    e.employerCost = burden;
    e.status = status;
    e.primaryProjectId = projectId;
    e.isStudioOverhead = !projectId;
    e.hireDate = QDateTime(QDate(2024, 2, 1), QTime(9, 0));
    e.createdAt = e.hireDate;
    return e;
}

// A form over plain values; what it saves is recorded.
struct Form {
    // Owner of a TRY studio, which is why saved records and the form's total use TRY.
    state::Value<std::optional<WorkspaceModel>> studioValue{studio("owner", "TRY")};
    // Two projects, so the project choice check applies unless a test empties this list.
    state::Value<AsyncValue<QList<ProjectModel>>> projects{AsyncValue<QList<ProjectModel>>::data(
        {project("p1", "Orbit Drifters"), project("p2", "Lantern Hollow")})};
    // One member, u1, whose entry in the member box is labelled from its email and role.
    state::Value<AsyncValue<QList<WorkspaceMemberModel>>> members{
        AsyncValue<QList<WorkspaceMemberModel>>::data(
            {WorkspaceMemberModel::fromMap(QJsonObject{{"id", "m1"},
                                                       {"workspace_id", "w1"},
                                                       {"user_id", "u1"},
                                                       {"email", "ayse@studio.test"},
                                                       {"role", "owner"}})})};
    // Handed to the dialog as the options-changed source.
    state::Value<int> optionsTick{0};
    QList<EmployeeModel> saved;
    // What the save callback reports back to the dialog.
    bool answer = true;
    std::unique_ptr<EmployeeFormDialog> dialog;

    explicit Form(std::optional<EmployeeModel> existing = std::nullopt) {
        EmployeeFormDialog::Sources s;
        s.studio = &studioValue;
        s.projects = &projects;
        s.members = &members;
        s.options = [](DropdownType t) { return DefaultDropdownOptions::getDefaults(t); };
        s.optionsChanged = &optionsTick;
        // The record is kept before the answer is returned, so every call is recorded whatever the
        // answer.
        s.save = [this](EmployeeModel e) -> QCoro::Task<bool> {
            saved << e;
            co_return answer;
        };
        // existing is nullopt for a new employee, which gives the add-mode texts.
        dialog = std::make_unique<EmployeeFormDialog>(s, existing);
        dialog->show();
    }
    // Drives the submit task to completion and returns its result.
    bool submit() { return nv_test::wait(dialog->submit()); }
    // Reads the error text of the labeled field found by its object name, for example
    // paymentDayField.
    QString error(const char* field) const { return dialog->field(QString::fromLatin1(field))->error(); }
    // Fills the three fields the form requires; the payment day already starts at 1.
    void fillRequired() {
        dialog->nameEdit()->setText("Deniz Ak");
        dialog->roleEdit()->setText("Level Designer");
        dialog->salaryEdit()->setText("1500");
    }
};

// Holds a payroll run until the test answers it.
class RunGate : public QObject {
    Q_OBJECT
public:
    // Number of runs started; the dialog tests use it to show that a second submit starts none.
    int calls = 0;
    int answer = 0;
    QList<EmployeeModel> employees;
    QDateTime date;
    QString key, studio;
    // Once true, later runs return at once instead of waiting for opened.
    bool released = false;
    // The returned callback captures this, so the gate must outlive any run it starts.
    PayrollRunDialog::Run run() {
        return [this](QList<EmployeeModel> e, QDateTime d, QString k, QString s) -> QCoro::Task<int> {
            ++calls;
            employees = e, date = d, key = k, studio = s;
            // Waits for opened only while the gate is unreleased; a run started after open()
            // returns answer immediately.
            if (!released) co_await qCoro(this, &RunGate::opened);
            co_return answer;
        };
    }
    // answer and released are set before the signal so the resumed run returns the new result.
    void open(int result) {
        answer = result;
        released = true;
        emit opened();
    }
signals:
    void opened();
};

} // namespace

class TstEmployeesScreen : public QObject {
    Q_OBJECT

    EmployeesScreen* makeScreen(Studio& st, int width = 1280) {
        // width is the room the host gives the page, so callers can pass the window width minus a
        // sidebar.
        return st.show(
            new EmployeesScreen({st.state->workspace, st.state->employees, st.state->employeeActions,
                                 st.state->projects, st.state->dropdownOptions}),
            width);
    }

private slots:
    // Applies the app theme once before any test, so every widget is built under the app's theme.
    void initTestCase() { AppTheme::apply(*qApp); }

    // ---- form rules -------------------------------------------------------------------

    void amount_input_rule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Accepted means not Invalid: an empty or trailing-separator text is a valid partial
        // entry, while a leading separator, a third decimal, a second separator, a sign, letters
        // or grouping are refused.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("digits") << "1500" << true;
        QTest::newRow("dot, two decimals") << "1500.25" << true;
        QTest::newRow("comma, one decimal") << "1500,5" << true;
        QTest::newRow("trailing separator") << "15." << true;
        QTest::newRow("separator first") << ".5" << false;
        QTest::newRow("comma first") << ",50" << false;
        QTest::newRow("three decimals") << "1.234" << false;
        QTest::newRow("two separators") << "1.2.3" << false;
        QTest::newRow("minus") << "-5" << false;
        QTest::newRow("letters") << "12a" << false;
        QTest::newRow("grouping") << "1.500,00" << false;
    }
    void amount_input_rule() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(EmployeeFormDialog::acceptsAmountText(text), accepted);
        // The field itself refuses what the rule refuses.
        Form f;
        // validate takes its arguments by reference, so copies are passed.
        QString t = text;
        int pos = 0;
        // Intermediate also counts as accepted, matching the rule's acceptance of partial input
        // such as 15.
        QCOMPARE(f.dialog->salaryEdit()->validator()->validate(t, pos) != QValidator::Invalid, accepted);
    }

    void payment_day_rule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("saved");
        // saved 0 means no record is expected; a payment day of 0 is never valid, so 0 can mark
        // the failing rows.
        QTest::newRow("1") << "1"
                           << "" << 1;
        QTest::newRow("31") << "31"
                            << "" << 31;
        QTest::newRow("15 with spaces") << " 15 "
                                        << "" << 15;
        QTest::newRow("0") << "0"
                           << "1-31 arası" << 0;
        QTest::newRow("32") << "32"
                            << "1-31 arası" << 0;
        QTest::newRow("45") << "45"
                            << "1-31 arası" << 0;
        QTest::newRow("empty") << ""
                               << "1-31 arası" << 0;
    }
    void payment_day_rule() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(int, saved);
        // The static rule trims spaces and allows 1 to 31; empty, 0 and anything above 31 share
        // one error text.
        QCOMPARE(EmployeeFormDialog::paymentDayError(text), error);
        Form f;
        f.fillRequired();
        f.dialog->paymentDayEdit()->setText(text);
        QCOMPARE(f.submit(), error.isEmpty());
        QCOMPARE(f.error("paymentDayField"), error);
        // Only passing rows have a saved record to read.
        if (saved) QCOMPARE(f.saved.first().paymentDay, saved);
    }

    void required_fields_and_texts() {
        Form f;
        // A new form shows add-mode texts and these defaults.
        QCOMPARE(f.dialog->titleLabel()->text(), QStringLiteral("Yeni Çalışan Ekle"));
        QCOMPARE(f.dialog->primaryButton()->text(), QStringLiteral("Çalışanı Ekle"));
        QCOMPARE(f.dialog->cancelButton()->text(), QStringLiteral("İptal"));
        QCOMPARE(f.dialog->paymentDayEdit()->text(), QStringLiteral("1"));
        QCOMPARE(f.dialog->departmentBox()->value(), QStringLiteral("Engineering"));
        QCOMPARE(f.dialog->typeBox()->value(), QStringLiteral("full_time"));
        QCOMPARE(f.dialog->statusBox()->value(), QStringLiteral("active"));
        QCOMPARE(f.dialog->methodBox()->value(), QStringLiteral("Banka Transferi"));
        QCOMPARE(f.dialog->methodBox()->itemText(0), QStringLiteral("Banka Transferi / EFT"));
        QVERIFY(f.dialog->overheadSwitch()->isChecked());
        // The dialog is capped at 620 × 780.
        QVERIFY(f.dialog->maximumWidth() <= 620 && f.dialog->maximumHeight() <= 780);
        // Empty required fields fail the submit and set one error per field, and save is never
        // called.
        QVERIFY(!f.submit());
        QCOMPARE(f.error("fullNameField"), QStringLiteral("Ad soyad gereklidir"));
        QCOMPARE(f.error("roleTitleField"), QStringLiteral("Rol gereklidir"));
        QCOMPARE(f.error("salaryField"), QStringLiteral("Net maaş gereklidir"));
        QVERIFY(f.saved.isEmpty());

        // The total follows both amounts (commas count as decimal points).
        f.dialog->salaryEdit()->setText("1000,5");
        f.dialog->employerCostEdit()->setText("250");
        // 1000,5 + 250 = 1 250,50, shown in the studio's TRY.
        QCOMPARE(f.dialog->totalLabel()->text(), QStringLiteral("Toplam: TRY 1.250,50 / ay"));
    }

    void project_choice_rules() {
        { // Switch off with projects: one must be chosen.
            Form f;
            f.fillRequired();
            f.dialog->overheadSwitch()->setChecked(false);
            QVERIFY(!f.submit());
            QCOMPARE(f.error("projectField"),
                     QStringLiteral("Lütfen bir proje seçin veya Ortak Stüdyo Gideri yapın."));
            // Choosing p2 clears the error, and the record carries p2 without the overhead flag.
            f.dialog->projectBox()->setValue("p2");
            QVERIFY(f.submit());
            QCOMPARE(f.saved.first().primaryProjectId, std::optional<QString>("p2"));
            QVERIFY(!f.saved.first().isStudioOverhead);
        }
        { // With the switch on a chosen project is not stored.
            EmployeeModel e = employee("e1", "Ali", 1000, 0, "active", QStringLiteral("p1"));
            // Opens with project p1 stored; turning overhead on drops it on save.
            Form f(e);
            f.dialog->overheadSwitch()->setChecked(true);
            QVERIFY(f.submit());
            QCOMPARE(f.saved.first().primaryProjectId, std::nullopt);
            QVERIFY(f.saved.first().isStudioOverhead);
        }
        { // No projects and the switch off: no check, saved without a project and not overhead.
            Form f;
            // Emptying the project list after the dialog is built updates it live: the project
            // check is skipped and a notice takes its place.
            f.projects.set(AsyncValue<QList<ProjectModel>>::data({}));
            f.fillRequired();
            f.dialog->overheadSwitch()->setChecked(false);
            QCOMPARE(
                f.dialog->projectsMessage()->text(),
                QStringLiteral("Henüz proje bulunmuyor. Gider stüdyo genel gideri olarak kaydedilecek."));
            QVERIFY(f.submit());
            QCOMPARE(f.saved.first().primaryProjectId, std::nullopt);
            QVERIFY(!f.saved.first().isStudioOverhead);
        }
    }

    void salary_zero_opens_empty_and_cents_survive() {
        // A stored salary of 0 opens as an empty field, so the form treats it as missing.
        Form zero(employee("e1", "Ali", 0, 0));
        QCOMPARE(zero.dialog->salaryEdit()->text(), QString());
        QVERIFY(!zero.submit());
        QCOMPARE(zero.error("salaryField"), QStringLiteral("Net maaş gereklidir"));

        Form cents(employee("e2", "Ayşe", 1234.56, 308.1));
        // Stored amounts are shown with a point and without padding: 308.1 stays 308.1, and cents
        // round-trip unchanged.
        QCOMPARE(cents.dialog->salaryEdit()->text(), QStringLiteral("1234.56"));
        QCOMPARE(cents.dialog->employerCostEdit()->text(), QStringLiteral("308.1"));
        // Notes are trimmed on save.
        cents.dialog->notesEdit()->setPlainText("  Yeni not  ");
        QVERIFY(cents.submit());
        QCOMPARE(cents.saved.first().baseSalary, 1234.56);
        QCOMPARE(cents.saved.first().employerCost, 308.1);
        QCOMPARE(cents.saved.first().notes, std::optional<QString>("Yeni not"));
        QCOMPARE(cents.saved.first().currencyCode, QStringLiteral("TRY")); // the studio's currency
    }

    // Values that match no entry are kept and saved unchanged.
    void stored_values_without_an_entry_are_kept() {
        // Each choice-box field gets a value absent from its options, and each box shows it as a
        // temporary entry instead of dropping it.
        EmployeeModel e =
            employee("e9", "Mert Can", 2100.5, 400, "suspended", QStringLiteral("deleted-project"));
        e.paymentMethod = QStringLiteral("Bank Transfer"); // the record's default
        e.department = QStringLiteral("Narrative");        // an option removed since
        e.employmentType = QStringLiteral("seasonal");
        e.linkedUserId = QStringLiteral("user-who-left");
        e.projectName = QStringLiteral("Eski Proje");
        e.iban = QStringLiteral("TR12 0006 4000 0011 2345 6789 01");
        e.paymentDay = 20;
        Form f(e);
        QVERIFY(f.dialog->methodBox()->hasTemporaryEntry());
        QCOMPARE(f.dialog->methodBox()->currentText(), QStringLiteral("Bank Transfer"));
        QVERIFY(f.dialog->statusBox()->hasTemporaryEntry());
        QVERIFY(f.dialog->departmentBox()->hasTemporaryEntry());
        QVERIFY(f.dialog->typeBox()->hasTemporaryEntry());
        QVERIFY(f.dialog->memberBox()->hasTemporaryEntry());
        QVERIFY(f.dialog->projectBox()->hasTemporaryEntry());
        // The unknown project id is shown by the record's stored project name.
        QCOMPARE(f.dialog->projectBox()->currentText(), QStringLiteral("Eski Proje"));
        QVERIFY(f.submit());
        // Fields the form does not edit, such as IBAN, hire date, allocations and termination
        // date, come back as they were.
        const EmployeeModel s = f.saved.first();
        QCOMPARE(s.id, QStringLiteral("e9"));
        QCOMPARE(s.paymentMethod, QStringLiteral("Bank Transfer"));
        QCOMPARE(s.status, QStringLiteral("suspended"));
        QCOMPARE(s.department, QStringLiteral("Narrative"));
        QCOMPARE(s.employmentType, QStringLiteral("seasonal"));
        QCOMPARE(s.linkedUserId, std::optional<QString>("user-who-left"));
        QCOMPARE(s.primaryProjectId, std::optional<QString>("deleted-project"));
        QCOMPARE(s.baseSalary, 2100.5);
        QCOMPARE(s.paymentDay, 20);
        QCOMPARE(s.iban, e.iban);
        QCOMPARE(s.hireDate, e.hireDate);
        QVERIFY(s.projectAllocations.isEmpty());
        QCOMPARE(s.terminationDate, std::nullopt);
        // A member picked from the list replaces the departed one.
        f.dialog->memberBox()->setValue("u1");
        // Members picked from the list are labelled as email followed by the role in brackets.
        QCOMPARE(f.dialog->memberBox()->currentText(), QStringLiteral("ayse@studio.test (owner)"));
    }

    void member_selector_hides_while_members_load() {
        Form f;
        // While members load, the member field is hidden; it returns once data arrives, even an
        // empty list, with a placeholder for a record linked to no user.
        f.members.set(AsyncValue<QList<WorkspaceMemberModel>>::loading());
        QVERIFY(!f.dialog->field("memberField")->isVisibleTo(f.dialog.get()));
        f.members.set(AsyncValue<QList<WorkspaceMemberModel>>::data({}));
        QVERIFY(f.dialog->field("memberField")->isVisibleTo(f.dialog.get()));
        QCOMPARE(f.dialog->memberBox()->placeholderText(),
                 QStringLiteral("Bağımsız HR Kaydı (Kullanıcı Yok)"));
    }

    // ---- the screen -------------------------------------------------------------------

    void rights_per_role_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("manage");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("partner") << "partner" << true;
        QTest::newRow("member") << "member" << false;
        QTest::newRow("viewer") << "viewer" << false;
    }
    void rights_per_role() {
        QFETCH(QString, role);
        QFETCH(bool, manage);
        // Each role starts with an empty employee stream, so the list shows its empty face with
        // its own add action.
        Studio st(role);
        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data({}));
        auto* screen = makeScreen(st);
        QCOMPARE(screen->payrollButton()->isVisibleTo(st.host.get()), manage);
        QCOMPARE(screen->addButton()->isVisibleTo(st.host.get()), manage);
        QCOMPARE(screen->list()->face(), StateView::Face::Empty);
        QCOMPARE(screen->list()->states()->emptyActionButton()->isVisibleTo(st.host.get()), manage);
        st.state->employees.rawEmployees.list.set(
            AsyncValue<QList<EmployeeModel>>::data({employee("e1", "Ali", 1000, 100)}));
        // Row actions depend only on the role: edit and delete for managers, none otherwise.
        const QStringList expected = manage ? QStringList{"edit", "delete"} : QStringList{};
        QCOMPARE(screen->rowActionIds(), expected);
        QCOMPARE(screen->openForm(std::nullopt)->addOptionLinks().size(), 0); // no option dialog wired
        if (!manage) {
            // The controller refuses the write with the English text, whatever the screen shows.
            QVERIFY(!nv_test::wait(st.state->employeeActions.createEmployee(employee("", "X", 1, 0))));
            QCOMPARE(st.state->employeeActions.status.peek().error,
                     EmployeeActionController::kCannotManageEmployees);
        }
    }

    void list_summary_and_filters() {
        Studio st("owner");
        // Four employees: e1 is overhead at 1 000 + 250, e2 is on p1 at 3 000 + 500, e3 is on
        // leave and e4 is terminated.
        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data({
            employee("e1", "Ali Veli", 1000, 250),
            employee("e2", "Ayşe Örnek", 3000, 500, "active", QStringLiteral("p1")),
            employee("e3", "Can Aydın", 2000, 0, "on_leave"),
            employee("e4", "Deniz Ak", 1500, 0, "terminated"),
        }));
        auto* screen = makeScreen(st);
        auto& model = screen->model();
        QCOMPARE(model.rowCount(), 4);
        // Reads one cell's text in a given role from the screen's model.
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role).toString();
        };
        // Cost is net plus employer cost, 3 000 + 500 = 3 500, and the secondary line lists both
        // parts.
        QCOMPARE(cell(1, EmployeesScreen::CostColumn), QStringLiteral("USD 3.500,00/ay"));
        QCOMPARE(cell(1, EmployeesScreen::CostColumn, recordrole::Secondary),
                 QStringLiteral("Net: USD 3.000,00 + SGK: USD 500,00"));
        // A project-assigned row shows its project's name; an overhead row shows the overhead
        // label with the payment day below it.
        QCOMPARE(cell(1, EmployeesScreen::OwnerColumn), QStringLiteral("Orbit Drifters"));
        QCOMPARE(cell(0, EmployeesScreen::OwnerColumn), QStringLiteral("Ortak Stüdyo Gideri"));
        QCOMPARE(cell(0, EmployeesScreen::OwnerColumn, recordrole::Secondary),
                 QStringLiteral("Ödeme Günü: Her ayın 1. günü"));
        QCOMPARE(cell(2, EmployeesScreen::NameColumn, recordrole::Badge), QStringLiteral("İzinli"));
        QCOMPARE(cell(3, EmployeesScreen::NameColumn, recordrole::Badge), QStringLiteral("Ayrıldı"));

        const QList<SummaryCard*> cards = screen->summaryCards();
        // Only the two active rows count: 1 250 + 3 500 = 4 750 in total, and the next two cards
        // show 3 500 and 1 250, the active project-assigned and overhead costs. The caption counts
        // all four records.
        const QStringList before{cards[0]->value(), cards[1]->value(), cards[2]->value(), cards[3]->value()};
        QCOMPARE(before, (QStringList{"2 Aktif", "USD 4.750,00", "USD 3.500,00", "USD 1.250,00"}));
        QCOMPARE(cards[0]->caption(), QStringLiteral("4 kayıtlı personel"));

        // A department chip filters the list; the figures stay those of the studio.
        for (Chip* c : screen->departmentStrip()->chips())
            if (c->id() == "Engineering") c->click();
        QCOMPARE(st.state->employees.departmentFilter.peek(), std::optional<QString>("Engineering"));
        screen->statusFilter()->setValue("on_leave");
        // The signal is emitted by hand so the screen applies the status filter.
        emit screen->statusFilter()->valueChanged("on_leave");
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.at(0).id, QStringLiteral("e3"));
        QCOMPARE((QStringList{cards[0]->value(), cards[1]->value(), cards[2]->value(), cards[3]->value()}),
                 before);
        // Clears the status filter; the department filter stays set.
        emit screen->statusFilter()->valueChanged(QString());
        screen->filterBar()->searchField()->setText("orbit"); // the project's name
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.at(0).id, QStringLiteral("e2"));
    }

    void list_fits_at_1280_and_narrows_at_700() {
        Studio st("owner");
        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data(
            {employee("e1", "Zeynep Demirtaş-Yılmazoğlu", 12500, 3125.75)}));
        auto* screen = makeScreen(st, 1280 - 240); // the shell's sidebar takes 240 px
        QTableView* table = screen->list()->table();
        // Column widths are set once the view has laid out, so the test waits for a non-zero
        // viewport.
        QVERIFY(QTest::qWaitFor([&] { return table->viewport()->width() > 0; }));
        int fixed = 0;
        // Sums every column but the name column, which takes the remaining width.
        for (int c = 1; c < table->model()->columnCount(); ++c) fixed += table->columnWidth(c);
        // The name column keeps room beside the fixed columns, and nothing runs past the view.
        QVERIFY2(table->columnWidth(0) >= 200, qPrintable(QString::number(table->columnWidth(0))));
        // One pixel of slack allows for rounding.
        QVERIFY(fixed + table->columnWidth(0) <= table->viewport()->width() + 1);
        // The cost text fits its column.
        QFont secondLine = table->font();
        secondLine.setPixelSize(12); // the delegate's second line
        const QFontMetrics fm(secondLine);
        // 24 px of the column must stay free beside the text.
        QVERIFY(fm.horizontalAdvance(
                    screen->model().data(screen->model().index(0, 3), recordrole::Secondary).toString()) <
                table->columnWidth(3) - 24);
        // Narrowing the host hides the owner column while the name column keeps its 200 px floor.
        st.host->resize(700, 900);
        QVERIFY(QTest::qWaitFor([&] { return table->isColumnHidden(EmployeesScreen::OwnerColumn); }));
        QVERIFY(table->columnWidth(0) >= 200);
    }

    // In the narrow layout (700 px, no sidebar) the page is no wider than the window:
    // nothing runs past its right edge.
    void page_fits_700() {
        Studio st("owner");
        auto* screen = makeScreen(st, 700);
        auto* page = screen->findChild<QWidget*>("employeesPage");
        QVERIFY(page);
        QCoreApplication::processEvents();
        // Direct children wider than 700 − 64 are named in the failure message to show which one
        // widens the page.
        QStringList wide;
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->minimumSizeHint().width() > 700 - 64)
                wide << w->objectName() + "/" + w->metaObject()->className() + ":" +
                            QString::number(w->minimumSizeHint().width());
        QVERIFY2(page->width() <= 700, qPrintable(QString::number(page->width()) + " " + wide.join(", ")));
    }

    void payroll_needs_an_active_employee() {
        Studio st("owner");
        // Neither a terminated nor an on-leave employee counts as active, so the button only shows
        // a warning.
        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data(
            {employee("e1", "Ali", 1000, 0, "terminated"), employee("e2", "Can", 900, 0, "on_leave")}));
        auto* screen = makeScreen(st);
        screen->payrollButton()->click();
        QCOMPARE(st.noticeTexts(), QStringList{"Bordro oluşturmak için en az bir aktif çalışan gereklidir."});
        QCOMPARE(st.noticeKind(), QStringLiteral("warning"));
        QVERIFY(!st.host->findChild<PayrollRunDialog*>());

        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data(
            {employee("e1", "Ali", 1000, 0, "terminated"), employee("e3", "Ece", 1200, 300, "Active")}));
        // startPayroll opens the dialog over the active rows only.
        PayrollRunDialog* d = screen->startPayroll();
        QVERIFY(d);
        QCOMPARE(d->employeeLines().size(), 1);
        QCOMPARE(screen->payrollList().first().id, QStringLiteral("e3"));
    }

    void csv_leaves_out_ibans_unless_the_user_may_manage() {
        EmployeeModel e = employee("e1", "Ali", 1000.5, 250);
        e.iban = QStringLiteral("TR12 0006 4000");
        // The second argument decides whether the IBAN column is written.
        const QString full = QString::fromUtf8(employeeCsv({e}, true).toBytes());
        const QString plain = QString::fromUtf8(employeeCsv({e}, false).toBytes());
        QVERIFY(full.contains("IBAN") && full.contains("TR12 0006 4000"));
        QVERIFY(!plain.contains("IBAN") && !plain.contains("TR12"));
        // Amounts use a comma decimal: 1 000,5 net and 1 000,5 + 250 = 1 250,50 in total.
        QVERIFY(plain.contains("1000,50") && plain.contains("1250,50"));
        // The screen's button builds the table by the member's right.
        Studio viewer("viewer");
        viewer.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data({e}));
        auto* screen = makeScreen(viewer);
        // A viewer still gets the export button; mayManage() is false for it.
        QVERIFY(screen->exportButton()->isVisibleTo(viewer.host.get()));
        QVERIFY(!screen->mayManage());
    }

    // ---- the payroll dialog -------------------------------------------------------------

    void payroll_dialog_outcomes_data() {
        // A positive result is the count of written records and closes the dialog with a success
        // notice; 0 means the month was already processed and -1 a failure, both shown inside the
        // open dialog in the given tone.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("written")
            << 2 << true << "Ocak 2025 ayı için 2 personelin maaşı Harcamalar listesine başarıyla eklendi."
            << "success";
        QTest::newRow("already processed")
            << 0 << false << "Ocak 2025 ayı için maaşlar daha önce zaten işlenmiş görünüyor."
            << "warning";
        QTest::newRow("failed") << -1 << false << "Maaşlar işlenirken bir hata meydana geldi."
                                << "danger";
    }
    void payroll_dialog_outcomes() {
        QFETCH(int, result);
        QFETCH(bool, closes);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        Studio st("owner", "EUR");
        st.state->employees.rawEmployees.list.set(AsyncValue<QList<EmployeeModel>>::data({}));
        auto* screen = makeScreen(st);
        RunGate gate;
        const QList<EmployeeModel> staff{employee("e1", "Ali", 1000, 250),
                                         employee("e2", "Ece", 2000, 500, "active", QStringLiteral("p1"))};
        // Parented to the screen and deleted on close, so only the QPointer below may be used once
        // it closes.
        auto* d = new PayrollRunDialog({&st.state->workspace.currentWorkspace, gate.run()}, staff, screen);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        QCOMPARE(d->titleLabel()->text(), QStringLiteral("Aylık Bordro Tahakkuku (Maaşları Gidere İşle)"));
        // EUR studio: (1 000 + 250) + (2 000 + 500) = 3 750.
        QCOMPARE(d->totalLabel()->text(), QStringLiteral("EUR 3.750,00"));
        QCOMPARE(d->countBadge()->text(), QStringLiteral("2 Aktif Çalışan"));
        QCOMPARE(d->employeeLines().size(), 2);
        QCOMPARE(d->employeeLines()[1]->findChild<QLabel*>("payrollLineOwner")->text(),
                 QStringLiteral("Geliştirici • Proje")); // the stream carries no project names
        QVERIFY(d->maximumWidth() <= 580 && d->maximumHeight() <= 680);

        // Choosing 31 January 2025 picks January.
        d->dateField()->setDate(QDate(2025, 1, 31));
        // The signal is emitted by hand so the dialog recomputes the period key and label.
        emit d->dateField()->dateChanged(QDate(2025, 1, 31));
        QCOMPARE(d->periodKey(), QStringLiteral("2025-01"));
        QCOMPARE(d->periodLabel()->text(), QStringLiteral("OCAK 2025"));

        // Busy while the run is under way.
        QPointer<PayrollRunDialog> alive(d);
        // The run is started but not awaited; the gate holds it so the busy state can be seen.
        auto running = d->submit();
        QVERIFY(QTest::qWaitFor([&] { return gate.calls == 1; }));
        QVERIFY(d->primaryButton()->isBusy());
        QVERIFY(!d->cancelButton()->isEnabled());
        d->submit(); // a second press starts nothing
        QCOMPARE(gate.calls, 1);
        // The run receives the period key, the chosen date, the studio id and both employees.
        QCOMPARE(gate.key, QStringLiteral("2025-01"));
        QCOMPARE(gate.date.date(), QDate(2025, 1, 31));
        QCOMPARE(gate.studio, QStringLiteral("w1"));
        QCOMPARE(gate.employees.size(), 2);
        // Releasing the gate with the row's result lets the pending submit finish; its result is
        // whether the dialog closes.
        gate.open(result);
        QCOMPARE(nv_test::wait(std::move(running)), closes);
        if (closes) {
            QVERIFY(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }));
            QCOMPARE(st.noticeTexts(), QStringList{text});
            QCOMPARE(st.noticeKind(), QStringLiteral("success"));
        } else {
            QVERIFY(d->isVisible());
            // A result that keeps the dialog open is shown in the outcome box, toned by its
            // callout property, and both buttons are usable again.
            QVERIFY(d->outcomeBox()->isVisible());
            QCOMPARE(d->outcomeLabel()->text(), text);
            QCOMPARE(d->outcomeBox()->property("callout").toString(), tone);
            QVERIFY(!d->primaryButton()->isBusy());
            QVERIFY(d->cancelButton()->isEnabled());
            QVERIFY(d->failure().isEmpty()); // no second, red box
        }
    }

    void payroll_dialog_without_employees_or_studio() {
        Studio st("owner");
        RunGate gate;
        PayrollRunDialog empty({&st.state->workspace.currentWorkspace, gate.run()}, {});
        empty.show();
        // With no employees the submit button is disabled and a notice label is shown.
        QVERIFY(!empty.primaryButton()->isEnabled());
        QVERIFY(empty.findChild<QLabel*>("payrollNone"));
        QCOMPARE(empty.findChild<QLabel*>("payrollNone")->text(),
                 QStringLiteral("Aktif çalışan bulunamadı."));

        state::Value<std::optional<WorkspaceModel>> none{std::nullopt};
        // Without a studio the total uses USD, and submit returns false without calling the run.
        PayrollRunDialog noStudio({&none, gate.run()}, {employee("e1", "Ali", 1000, 0)});
        noStudio.show();
        QCOMPARE(noStudio.totalLabel()->text(), QStringLiteral("USD 1.000,00"));
        QVERIFY(!nv_test::wait(noStudio.submit()));
        QCOMPARE(gate.calls, 0); // nothing happens without a studio
    }
};

QTEST_MAIN(TstEmployeesScreen)
#include "tst_employees_screen.moc"
