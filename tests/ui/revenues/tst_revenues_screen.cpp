/*
 * Exercises the revenues screen through a Fixture that wires projects, revenues, an action
 * controller and dropdown options into a shown window, then drives the screen by setting the
 * shared state values and clicking or typing into its widgets. Each test builds its own Fixture,
 * so nothing set in one test carries into the next. The screen follows state set after it is
 * built: tests change the current studio, lists or filters and read the widgets back straight
 * away. The checks cover role and permission gates, list columns and summary totals, filters set
 * from either side, form validation and prefill, delete confirmation and CSV export.
 */
#include "core/utils/csv_writer.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/state_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/spinner_button.h"
#include "features/revenues/presentation/screens/revenues_screen.h"
#include "features/revenues/presentation/widgets/revenue_form_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <nv_test/wait.h>

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace nv;
using nv_test::wait;

namespace {

// Builds a one-studio workspace row for a role. Permissions are written with single quotes and
// turned into double quotes before JSON parsing, so "{'add_revenue':true}" becomes the object
// {"add_revenue":true}. The argument is copied into a QString first because replace works in place
// and the parameter is const.
WorkspaceModel studio(const QString& role, const QString& permissions = {}) {
    QJsonObject row{{"id", "w1"}, {"studio_name", "Pixel"}, {"currency_code", "EUR"}};
    // An empty permissions string leaves the row without a permissions key, so only the role is
    // passed on to fromMap.
    if (!permissions.isEmpty())
        row.insert("permissions",
                   QJsonDocument::fromJson(QString(permissions).replace('\'', '"').toUtf8()).object());
    return WorkspaceModel::fromMap(row, role);
}

// Each revenue is stamped at noon on the given day, and its creation time is set to that same
// moment. An empty project leaves projectId unset, which the screen lists as general studio
// income.
RevenueModel revenue(const QString& id, const QString& source, double amount, const QString& project = {},
                     QDate day = QDate(2025, 3, 7)) {
    RevenueModel r;
    r.id = id;
    r.workspaceId = "w1";
    if (!project.isEmpty()) r.projectId = project;
    r.amount = amount;
    r.source = source;
    r.date = QDateTime(day, QTime(12, 0));
    r.createdAt = r.date;
    return r;
}

ProjectModel project(const QString& id, const QString& name) {
    ProjectModel p;
    p.id = id;
    p.workspaceId = "w1";
    p.name = name;
    p.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    return p;
}

// Members are built in declaration order, and each state object takes those declared above it:
// options needs studioId and optionsRepository, revenues needs projects, actions needs current and
// revenues. The screen is a child of window, so it is destroyed with window, before the state
// objects it watches.
struct Fixture {
    // The client holds no value; every list the screen reads is set directly by the tests.
    state::Value<std::shared_ptr<backend::SupabaseClient>> client;
    state::Value<QString> studioId{QStringLiteral("w1")};
    state::Value<std::optional<WorkspaceModel>> current{studio("owner")};
    state::Value<std::shared_ptr<DropdownOptionsRepository>> optionsRepository;
    StudioDropdownOptionsNotifier options{studioId, optionsRepository};
    ProjectsState projects{client, studioId};
    RevenuesState revenues{client, studioId, projects};
    RevenueActionController actions{current, revenues};
    QWidget window;
    RevenuesScreen* screen = nullptr;

    Fixture() {
        // Both lists are filled before the screen exists, so it is built with data already in
        // place.
        projects.projects.list.set(
            state::AsyncValue<QList<ProjectModel>>::data({project("p1", "Star Forge")}));
        // The three rows cover each project-column case: r1 points at a listed project, r2 has
        // none, and r3 points at "p-gone", which is not in the project list.
        revenues.rawRevenues.list.set(state::AsyncValue<QList<RevenueModel>>::data({
            revenue("r1", "steam", 1500, "p1", QDate(2025, 3, 7)),
            revenue("r2", "grants", 4000, {}, QDate(2025, 2, 1)),
            revenue("r3", "patreon", 250.5, "p-gone", QDate(2025, 1, 15)),
        }));
        window.resize(1100, 900);
        screen = new RevenuesScreen(revenues, actions, projects, current, options, &window);
        // The screen is sized to the window by hand; the summary row's side-by-side layout depends
        // on this width.
        screen->resize(window.size());
        window.show();
    }
    // Reads one column top to bottom. A cell's Badge role wins when it is non-empty, so chip-style
    // cells return their badge text and plain cells their display text.
    QStringList cells(int column) const {
        QStringList out;
        const auto& m = screen->model();
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex i = m.index(r, column);
            const QString badge = m.data(i, recordrole::Badge).toString();
            out << (badge.isEmpty() ? m.data(i, Qt::DisplayRole).toString() : badge);
        }
        return out;
    }
    // Collects the text of every widget named "notice" under the window, hidden or not, through
    // its "noticeText" label.
    QStringList notices() const {
        QStringList out;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("notice")))
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("noticeText"))) out << l->text();
        return out;
    }
};

} // namespace

class TstRevenuesScreen : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a role and optional permissions, then the expected view-area visibility, add
    // button, row actions and whether the form offers an add-source button. Adding, deleting and
    // adding sources come apart: the accountant row may add and edit but not delete, and the
    // manager row gets the add-source button without the add button.
    void rightGates_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("addSource");
        QTest::newRow("owner") << "owner"
                               << "" << true << true << QStringList{"edit", "delete"} << true;
        QTest::newRow("partner") << "partner"
                                 << "" << true << true << QStringList{"edit", "delete"} << true;
        // A role written "Partner" has a partner's rights but is not allowed to delete.
        QTest::newRow("Partner (exact role test)") << "Partner"
                                                   << "" << true << true << QStringList{"edit"} << true;
        QTest::newRow("member") << "member"
                                << "" << true << false << QStringList{} << false;
        QTest::newRow("viewer") << "viewer"
                                << "" << true << false << QStringList{} << false;
        // Expense rights, delete_expense included, give nothing on revenues; with view_revenues
        // and add_revenue this member can view, add and edit but not delete.
        QTest::newRow("accountant preset")
            << "member"
            << "{'view_expenses':true,'add_expense':true,'delete_expense':true,"
               "'view_revenues':true,'add_revenue':true}"
            << true << true << QStringList{"edit"} << false;
        QTest::newRow("manager") << "member"
                                 << "{'view_revenues':true,'manage_team':true}" << true << false
                                 << QStringList{} << true;
        // Expense rights alone do not open the revenues view; with view_revenues false the view
        // area is hidden.
        QTest::newRow("no view right")
            << "member"
            << "{'view_expenses':true,'view_revenues':false}" << false << false << QStringList{} << false;
    }
    // The Fixture starts as owner, and the role is changed afterwards, so each row also shows the
    // screen reacting to a change of studio. The form is opened directly, even for roles with no
    // visible add button.
    void rightGates() {
        QFETCH(QString, role);
        QFETCH(QString, permissions);
        QFETCH(bool, view);
        QFETCH(bool, add);
        QFETCH(QStringList, actions);
        QFETCH(bool, addSource);
        Fixture f;
        f.current.set(studio(role, permissions));
        QCOMPARE(f.screen->viewArea()->isVisible(), view);
        QCOMPARE(f.screen->newRevenueButton()->isVisible(), add);
        QCOMPARE(f.screen->rowActions(), actions);
        RevenueFormDialog* d = f.screen->openRevenueForm();
        QCOMPARE(d->addSourceButton() != nullptr, addSource);
        d->close();
        // The empty state's button is there for everyone.
        f.revenues.rawRevenues.list.set(state::AsyncValue<QList<RevenueModel>>::data({}));
        QCOMPARE(f.screen->list()->face(), StateView::Face::Empty);
        QVERIFY(f.screen->list()->states()->emptyActionButton()->isVisibleTo(f.screen->list()->states()));
    }

    // Checks the three list columns and the three summary cards, then the page's Loading and Error
    // faces.
    void listAndSummary() {
        Fixture f;
        QCOMPARE(f.cells(0),
                 (QStringList{"Steam Satışları ve Gelirleri", "Hibe ve Destekler", "Diğer Gelirler"}));
        // A project missing from the list is tagged "Proje".
        QCOMPARE(f.cells(1), (QStringList{"Star Forge", "Genel Gelir", "Proje"}));
        // Amounts carry a leading plus, the studio's currency code, a dot for thousands and a
        // comma before two decimals: 1500 becomes "+EUR 1.500,00".
        QCOMPARE(f.cells(2), (QStringList{"+EUR 1.500,00", "+EUR 4.000,00", "+EUR 250,50"}));
        const auto cards = f.screen->summaryCards();
        // Worked totals: all three give 1500 + 4000 + 250.5 = 5750.50; the project-linked r1 and
        // r3 give 1500 + 250.5 = 1750.50; the unlinked r2 gives 4000.00.
        QCOMPARE(cards[0]->value(), QString("EUR 5.750,50"));
        QCOMPARE(cards[0]->caption(), QString("3 kayıtlı gelir"));
        QCOMPARE(cards[1]->value(), QString("EUR 1.750,50"));
        QCOMPARE(cards[2]->value(), QString("EUR 4.000,00"));

        // Loading and error states of the raw list replace the whole page, with the error text
        // appended to a fixed prefix.
        f.revenues.rawRevenues.list.set(state::AsyncValue<QList<RevenueModel>>::loading());
        QCOMPARE(f.screen->pageStates()->face(), StateView::Face::Loading);
        f.revenues.rawRevenues.list.set(state::AsyncValue<QList<RevenueModel>>::error("offline"));
        QCOMPARE(f.screen->pageStates()->face(), StateView::Face::Error);
        QCOMPARE(f.screen->pageStates()->errorMessage(),
                 QString("Gelirler yüklenirken bir hata oluştu: offline"));
        QCOMPARE(f.screen->pageStates()->retryButton()->text(), QString("Yeniden Dene"));
    }

    // Checks that the summary row sits side by side at 1100 pixels and stacks at 700; each qWait
    // lets the resize events reach the row before it is read.
    void summaryStacksWhenNarrow() {
        Fixture f;
        auto* row = qobject_cast<ResponsiveRow*>(f.screen->findChild<QWidget*>("revenueSummary"));
        QVERIFY(row);
        f.window.resize(1100, 900);
        f.screen->resize(1100, 900);
        QTest::qWait(10);
        QVERIFY(row->isSideBySide());
        f.screen->resize(700, 900);
        QTest::qWait(10);
        QVERIFY(!row->isSideBySide());
    }

    // Filters are checked both ways: typing or clicking in the screen sets the state values, and
    // state values set directly move the controls.
    void filters() {
        Fixture f;
        // Search matches the English source label or the project name.
        QTest::keyClicks(f.screen->filterBar()->searchField(), "steam");
        QCOMPARE(f.revenues.searchQuery.get(), QString("steam"));
        // Typing updates searchQuery on each keystroke, and the model filters straight away.
        QCOMPARE(f.cells(0), QStringList{"Steam Satışları ve Gelirleri"});
        f.screen->filterBar()->searchField()->clear();
        // This text appears only in a translated label, so no row matches and the list shows its
        // Empty face instead of an empty table.
        QTest::keyClicks(f.screen->filterBar()->searchField(), "hibe");
        QCOMPARE(f.screen->model().rowCount(), 0);
        QCOMPARE(f.screen->list()->face(), StateView::Face::Empty);
        f.screen->filterBar()->searchField()->clear();
        QCOMPARE(f.screen->model().rowCount(), 3);

        // Pressing the Steam chip twice returns to every source.
        ChipStrip* strip = f.screen->sourceStrip();
        Chip* steam = nullptr;
        for (Chip* c : strip->chips())
            if (c->id() == "steam") steam = c;
        QVERIFY(steam);
        // Each chip carries a tone property; the test reads "success" on the "steam" chip.
        QCOMPARE(steam->property("tone").toString(), QString("success"));
        steam->click();
        QCOMPARE(f.revenues.sourceFilter.get(), std::optional<QString>("steam"));
        QCOMPARE(f.screen->model().rowCount(), 1);
        steam->click();
        QCOMPARE(f.revenues.sourceFilter.get(), std::nullopt);
        QCOMPARE(strip->selected(), QString());
        // The strip offers 13 chips although the data uses only three sources, so its entries are
        // independent of the loaded revenues.
        QCOMPARE(strip->chips().size(), 13);

        // The project filter: every revenue, general income, then the projects by name.
        QComboBox* projects = f.screen->projectFilter();
        // One entry for all revenues, one for general income, then one per loaded project; with
        // one project that makes 3.
        QCOMPARE(projects->count(), 3);
        QCOMPARE(projects->itemText(0), QString("Tüm Projeler ve Genel Gelirler"));
        QCOMPARE(projects->itemText(1), QString("Genel Stüdyo Geliri"));
        QCOMPARE(projects->itemText(2), QString("Star Forge"));
        projects->setCurrentIndex(1);
        // QComboBox emits activated only for user choices, not for setCurrentIndex, so the signal
        // is sent by hand to stand for the user's pick.
        emit projects->activated(1);
        QCOMPARE(f.revenues.projectFilter.get(), std::optional<QString>(kGeneralProjectFilter));
        QCOMPARE(f.cells(0), QStringList{"Hibe ve Destekler"});
        // With only the unlinked r2 left, the project-linked card drops to zero.
        QCOMPARE(f.screen->summaryCards()[1]->value(), QString("EUR 0,00"));
        // A filter set elsewhere shows in the controls.
        f.revenues.projectFilter.set(QStringLiteral("p1"));
        QCOMPARE(projects->currentText(), QString("Star Forge"));
        f.revenues.sourceFilter.set(QStringLiteral("grants"));
        QCOMPARE(strip->selected(), QString("grants"));
        // Source and project filters combine: r1 is on p1 but its source is "steam", so "grants"
        // with p1 matches none.
        QCOMPARE(f.screen->model().rowCount(), 0);
        // While the projects load the project filter is not offered.
        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::loading());
        QVERIFY(!projects->isVisibleTo(f.screen));
    }

    // Each row types text into the amount field and gives the text the field should keep and the
    // validation message expected on submit (empty for none).
    void formRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");
        // A third decimal is refused while typing, so "12,345" stays at two decimals.
        QTest::newRow("three decimals") << "12,345"
                                        << "12,34"
                                        << "";
        // Letters are refused while typing, leaving the field empty; submitting then reports the
        // missing amount.
        QTest::newRow("letters") << "abc"
                                 << ""
                                 << "Lütfen bir tutar girin";
        // Zero is accepted as input but fails the greater-than-zero rule on submit.
        QTest::newRow("zero") << "0"
                              << "0"
                              << "Tutar 0'dan büyük olmalıdır";
        QTest::newRow("half") << "0,5"
                              << "0,5"
                              << "";
        // A dot is kept as the decimal separator, as well as the comma.
        QTest::newRow("dot") << "99.90"
                             << "99.90"
                             << "";
    }
    // The current role is set to viewer so that an amount passing validation reaches the
    // controller and is refused. This tells the two outcomes apart: a validation error never
    // reaches the controller, whose status stays Idle, while a valid amount ends with the
    // controller's refusal text in the form.
    void formRules() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        Fixture f;
        f.current.set(studio("viewer"));
        RevenueFormDialog* d = f.screen->openRevenueForm();
        QTest::keyClicks(d->amount(), typed);
        QCOMPARE(d->amount()->text(), shown);
        // wait runs the submit task to completion before the field's error is read.
        wait(d->submit());
        QCOMPARE(d->amountField()->error(), error);
        // Past validation the viewer is refused, with the controller's text in the form.
        if (error.isEmpty()) QCOMPARE(d->failure(), RevenueActionController::kCannotRecord);
        else QCOMPARE(f.actions.status.peek().kind, state::ActionStatus::Kind::Idle);
    }

    // Checks the new-revenue form's defaults, then the edit form's prefill, the date clamping,
    // project linking and the project list's loading and error states.
    void formFields() {
        Fixture f;
        RevenueFormDialog* d = f.screen->openRevenueForm();
        QCOMPARE(d->titleLabel()->text(), QString("Yeni Gelir Ekle"));
        QCOMPARE(d->primaryButton()->text(), QString("Geliri Kaydet"));
        // The currency comes from the studio row's currency_code.
        QCOMPARE(d->amount()->currency(), QString("EUR"));
        QCOMPARE(d->sourceBox()->value(), QString("steam"));
        QCOMPARE(d->dateField()->date(), QDate::currentDate());
        // The picker allows 2000-01-01 up to one year after today.
        QCOMPARE(d->dateField()->first(), QDate(2000, 1, 1));
        QCOMPARE(d->dateField()->last(), QDate::currentDate().addDays(365));
        // Entry 0 is always general studio income, so a new revenue starts unlinked and projectId
        // is empty.
        QCOMPARE(d->projectBox()->itemText(0), QString("Genel Stüdyo Geliri (Projeye Bağlı Değil)"));
        QCOMPARE(d->projectBox()->currentIndex(), 0);
        QVERIFY(!d->projectId());
        d->close();

        // A studio's own source shows its own entry in the form; a project missing from
        // the list shows the first entry but stays linked.
        const RevenueModel own = f.revenues.revenues.get().value()->last();
        d = f.screen->openRevenueForm(own);
        QCOMPARE(d->titleLabel()->text(), QString("Gelir Kaydını Düzenle"));
        QCOMPARE(d->primaryButton()->text(), QString("Değişiklikleri Kaydet"));
        // The edit field shows the stored amount with a dot and two decimals, unlike the list's
        // comma format.
        QCOMPARE(d->amount()->text(), QString("250.50"));
        QCOMPARE(d->sourceBox()->value(), QString("patreon"));
        QVERIFY(d->sourceBox()->hasTemporaryEntry());
        // "p-gone" has no entry in the box, so the box shows entry 0 while projectId still returns
        // the original link.
        QCOMPARE(d->projectBox()->currentIndex(), 0);
        QCOMPARE(d->projectId(), std::optional<QString>("p-gone"));
        // An old date opens the picker inside its range without changing the date.
        RevenueModel old = own;
        old.date = QDateTime(QDate(1998, 5, 1), QTime(0, 0));
        RevenueFormDialog* d2 = f.screen->openRevenueForm(old);
        // A 1998 date lies before the allowed range, so only the picker's starting date is clamped
        // to 2000-01-01; the field's value stays in 1998.
        QCOMPARE(d2->dateField()->pickerInitialDate(), QDate(2000, 1, 1));
        QCOMPARE(d2->dateField()->date(), QDate(1998, 5, 1));

        // Choosing a project in the form links it; the first entry unlinks.
        RevenueFormDialog* d3 = f.screen->openRevenueForm();
        d3->projectBox()->setCurrentIndex(1);
        // activated is emitted by hand for the same reason as in the project filter; index 1 is
        // the only project, p1.
        emit d3->projectBox()->activated(1);
        QCOMPARE(d3->projectId(), std::optional<QString>("p1"));
        // Projects loading: a thin bar stands in; failed: the red text.
        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::loading());
        QVERIFY(d3->projectsLoading()->isVisibleTo(d3));
        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::error("x"));
        QVERIFY(d3->projectsError()->isVisibleTo(d3));
        QCOMPARE(d3->projectsError()->text(), QString("Projeler yüklenirken hata oluştu: x"));
    }

    // A partner may delete; the confirmation quotes the row's translated source label in its
    // message.
    void deleteConfirmation() {
        Fixture f;
        f.current.set(studio("partner"));
        const RevenueModel r = f.screen->model().at(0);
        ConfirmDialog* d = f.screen->confirmDelete(r);
        QCOMPARE(d->titleLabel()->text(), QString("Gelir Kaydını Sil"));
        QCOMPARE(d->messageLabel()->text(), QString("\"Steam Satışları ve Gelirleri\" gelir kaydını silmek "
                                                    "istediğinize emin misiniz? Bu işlem geri alınamaz."));
        QCOMPARE(d->primaryButton()->text(), QString("Sil"));
        // Cancelling must not start a delete; the short wait lets any queued work run before the
        // status is checked for Idle.
        d->cancelButton()->click();
        QTest::qWait(20);
        QCOMPARE(f.actions.status.peek().kind, state::ActionStatus::Kind::Idle);

        // A refusal reaches the user with the controller's text.
        f.current.set(studio("member", "{'add_revenue':true,'view_revenues':true}"));
        f.screen->confirmDelete(r)->primaryButton()->click();
        // The refusal notice appears asynchronously; the test polls for up to two seconds before
        // comparing its text.
        QVERIFY(QTest::qWaitFor([&] { return !f.notices().isEmpty(); }, 2000));
        QCOMPARE(f.notices(),
                 QStringList{"Gelir silinirken bir hata oluştu: " + RevenueActionController::kCannotDelete});
    }

    // The CSV table follows the screen's current filters.
    void csvExport() {
        Fixture f;
        f.revenues.sourceFilter.set(std::nullopt);
        f.revenues.projectFilter.set(QStringLiteral("p1"));
        const QString text =
            QString::fromUtf8(f.screen->csvTable().toBytes().mid(3)); // after the byte-order mark
        // Fields are separated by semicolons and rows end with CRLF; dates read dd.MM.yyyy and
        // amounts use a decimal comma with no thousands grouping, with the currency code in the
        // header.
        QCOMPARE(text, QString("Tahsilat Tarihi;Gelir Kaynağı;Proje;Tutar (EUR)\r\n"
                               "07.03.2025;Steam Satışları ve Gelirleri;Star Forge;1500,00\r\n"));
        f.revenues.projectFilter.set(std::nullopt);
        // With no filters all three revenues are exported, so rowCount counts data rows only, not
        // the header.
        QCOMPARE(f.screen->csvTable().rowCount(), 3);
    }
};

QTEST_MAIN(TstRevenuesScreen)
#include "tst_revenues_screen.moc"
