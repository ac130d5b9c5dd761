/*
 * Exercises the subscription form dialog and the subscriptions screen with fixed data. Form tests
 * drive a SubscriptionFormDialog built over plain values through the Form helper, whose save
 * callback records each SubscriptionInput and answers as the test chooses; they then check field
 * errors, the failure text and what was saved. Screen tests build a Studio per test, put
 * subscriptions straight into the subscription state, and show a SubscriptionsScreen over the
 * workspace, subscription, action and project states. They then read its table model, summary
 * cards, renewal calendar and filters. Money texts are compared in the comma-decimal,
 * dot-thousands form the widgets produce.
 */
#include "../studio_fixture.h"

#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/spinner_button.h"
#include "features/subscriptions/presentation/screens/subscriptions_screen.h"
#include "features/subscriptions/presentation/widgets/renewal_calendar_strip.h"
#include "features/subscriptions/presentation/widgets/subscription_form_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace nv;
using namespace studio_test;

namespace {

// Builds a subscription in studio w1 that starts at the beginning of the given day. An empty
// project list makes it a studio overhead subscription, as the badge of row 1 in the list test
// shows.
SubscriptionModel sub(const QString& id, const QString& name, double amount, const QString& cycle,
                      QDate start, QStringList projects = {}) {
    SubscriptionModel s;
    s.id = id;
    s.workspaceId = QStringLiteral("w1");
    s.name = name;
    s.amount = amount;
    s.billingCycle = cycle;
    s.startDate = start.startOfDay();
    s.sharedAcrossProjects = projects;
    return s;
}

// A form over plain values: what it saves is recorded, the answer is chosen per test.
struct Form {
    // Owner of a EUR studio, so the money field of a new form shows EUR.
    state::Value<std::optional<WorkspaceModel>> studioValue{studio("owner", "EUR")};
    // The same three projects as the Studio setup. Tests replace this value under an open dialog
    // to drive its loading, error and empty project states.
    state::Value<AsyncValue<QList<ProjectModel>>> projects{AsyncValue<QList<ProjectModel>>::data(
        {project("p1", "Orbit Drifters"), project("p2", "Lantern Hollow"), project("p3", "Sky Harbor")})};
    QList<SubscriptionInput> saved;
    bool answer = true;
    QString error;
    std::unique_ptr<SubscriptionFormDialog> dialog;

    explicit Form(std::optional<SubscriptionModel> existing = std::nullopt) {
        SubscriptionFormDialog::Sources s;
        s.studio = &studioValue;
        s.projects = &projects;
        // The save and error callbacks capture this, so a Form must stay where it was built for as
        // long as the dialog lives.
        s.save = [this](SubscriptionInput in) -> QCoro::Task<bool> {
            saved << in;
            co_return answer;
        };
        // When save answers false, the dialog shows this string, or its own fallback text when the
        // string is empty, as the save-failure test shows.
        s.error = [this] { return error; };
        dialog = std::make_unique<SubscriptionFormDialog>(s, existing);
        dialog->show();
    }
    // Turns the dialog's asynchronous submit into a plain bool for comparison.
    bool submit() { return nv_test::wait(dialog->submit()); }
    Chip* chip(const QString& id) const {
        for (Chip* c : dialog->projectChips())
            if (c->id() == id) return c;
        return nullptr;
    }
    // Returns the question mark when no LabeledField wraps the input, so a missing field fails a
    // comparison with an expected empty error instead of passing.
    QString fieldError(QWidget* input) const {
        for (auto* f : dialog->findChildren<LabeledField*>())
            if (f->input() == input) return f->error();
        return QStringLiteral("?");
    }
};

} // namespace

class TstSubscriptionsScreen : public QObject {
    Q_OBJECT
private slots:
    // Applies the application theme once, so every widget in these tests is styled as in the app.
    void initTestCase() { AppTheme::apply(*qApp); }

    // ---- the form -------------------------------------------------------------------

    void form_rules_data() {
        // Each row gives the raw name and amount text, whether to pick the shared tile, which
        // chips to click in order, the expected inline errors and form failure, and whether save
        // is reached. A name of spaces counts as blank, and amounts accept a comma or a dot as the
        // decimal mark.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QStringList>("pick");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("saves");
        QTest::newRow("blank") << "  "
                               << "" << false << QStringList{} << "Lütfen yazılım veya servis adını girin"
                               << "Tutar girin"
                               << "" << false;
        // Zero is refused whether it is written as 0 or as 0,00.
        QTest::newRow("zero") << "Rider"
                              << "0" << false << QStringList{} << ""
                              << "0'dan büyük olmalı"
                              << "" << false;
        QTest::newRow("zero with cents") << "Rider"
                                         << "0,00" << false << QStringList{} << ""
                                         << "0'dan büyük olmalı"
                                         << "" << false;
        // Shared with no chip picked fails at form level, not on a field, and nothing is saved.
        QTest::newRow("shared without a project")
            << "Notion"
            << "120" << true << QStringList{} << ""
            << ""
            << "Lütfen en az bir proje seçin veya Genel Stüdyo Gideri'ni tercih edin." << false;
        // Overhead is the default allocation, so no tile is clicked. The amount 12,5 parses with a
        // comma decimal.
        QTest::newRow("overhead") << "Notion"
                                  << "12,5" << false << QStringList{} << ""
                                  << ""
                                  << "" << true;
        // Chips are clicked p3 then p1. The saved list keeps that click order, not the order of
        // the project list.
        QTest::newRow("shared") << "Notion"
                                << "99.99" << true << QStringList{"p3", "p1"} << ""
                                << ""
                                << "" << true;
    }
    void form_rules() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(bool, shared);
        QFETCH(QStringList, pick);
        QFETCH(QString, nameError);
        QFETCH(QString, amountError);
        QFETCH(QString, failure);
        QFETCH(bool, saves);
        Form f;
        f.dialog->nameEdit()->setText(name);
        f.dialog->amountField()->setText(amount);
        if (shared) f.dialog->sharedTile()->click();
        for (const QString& id : pick) f.chip(id)->click();
        // Errors are read after submit, so they reflect validation of the text set above. A
        // refused submit must leave saved empty.
        QCOMPARE(f.submit(), saves);
        QCOMPARE(f.fieldError(f.dialog->nameEdit()), nameError);
        QCOMPARE(f.fieldError(f.dialog->amountField()), amountError);
        QCOMPARE(f.dialog->failure(), failure);
        QCOMPARE(f.saved.size(), saves ? 1 : 0);
        if (saves) {
            const SubscriptionInput in = f.saved.first();
            // The saved amount must equal the parser's reading of the same text, for example 12.5
            // from 12,5. A new form defaults to a monthly cycle starting today.
            QCOMPARE(in.amount, MoneyField::parseAmount(amount).value());
            QCOMPARE(in.billingCycle, QStringLiteral("monthly"));
            QCOMPARE(in.sharedAcrossProjects, pick); // in selection order
            QCOMPARE(in.startDate.date(), QDate::currentDate());
        }
    }

    void form_new_and_edit_texts() {
        Form fresh;
        QCOMPARE(fresh.dialog->titleLabel()->text(), QStringLiteral("Yeni Yazılım ve Lisans Ekle"));
        QCOMPARE(fresh.dialog->primaryButton()->text(), QStringLiteral("Aboneliği Kaydet"));
        // A new form starts with overhead allocation and a monthly cycle, and takes its currency
        // from the studio.
        QVERIFY(fresh.dialog->overheadTile()->isChecked());
        QVERIFY(fresh.dialog->monthlyButton()->isChecked());
        QCOMPARE(fresh.dialog->amountField()->currency(), QStringLiteral("EUR"));

        // The stored cycle is YEARLY in upper case and still checks the yearly button. The stored
        // project list checks the shared tile and chip p2, and 1200 is shown with two decimals.
        Form edit(sub("s1", "Adobe CC", 1200, "YEARLY", QDate(2024, 5, 2), {"p2"}));
        QCOMPARE(edit.dialog->titleLabel()->text(), QStringLiteral("Abonelik / Lisans Düzenle"));
        QCOMPARE(edit.dialog->primaryButton()->text(), QStringLiteral("Lisansı Güncelle"));
        QCOMPARE(edit.dialog->amountField()->text(), QStringLiteral("1200.00"));
        QVERIFY(edit.dialog->yearlyButton()->isChecked());
        QVERIFY(edit.dialog->sharedTile()->isChecked());
        QVERIFY(edit.chip("p2")->isChecked());
        QCOMPARE(edit.dialog->startDateField()->date(), QDate(2024, 5, 2));
    }

    void quick_pick_replaces_the_name_only() {
        Form f;
        f.dialog->nameEdit()->setText("eski ad");
        f.dialog->amountField()->setText("10");
        // Eight quick-pick names are offered. Picking one writes only the name field and leaves
        // the typed amount, and that name maps to a known category through ToolSuggestion.
        QCOMPARE(f.dialog->quickPickButtons().size(), 8);
        for (QPushButton* b : f.dialog->quickPickButtons())
            if (b->text() == "Rider") b->click();
        QCOMPARE(f.dialog->nameEdit()->text(), QStringLiteral("Rider"));
        QCOMPARE(f.dialog->amountField()->text(), QStringLiteral("10"));
        QCOMPARE(ToolSuggestion::findForName("Rider").categoryTr(), QStringLiteral("Geliştirici Araçları"));
    }

    void cost_preview_splits_the_monthly_equivalent() {
        Form f;
        // 1200 yearly is 100 a month; split over three projects it is 33.33 each, shown with a
        // comma decimal. Switching to monthly makes 1200 itself the monthly figure, and clearing
        // the amount hides the preview.
        f.dialog->amountField()->setText("1200");
        f.dialog->yearlyButton()->click();
        f.dialog->sharedTile()->click();
        QVERIFY(!f.dialog->previewLabel()->isVisible()); // no project yet
        for (const char* id : {"p1", "p2", "p3"}) f.chip(id)->click();
        QVERIFY(f.dialog->previewLabel()->isVisible());
        QCOMPARE(f.dialog->previewLabel()->text(),
                 QStringLiteral("Maliyet Dağıtımı: Aylık EUR 100,00 tutarındaki gider 3 projeye eşit bölünür "
                                "(proje başına ayda EUR 33,33)."));
        f.dialog->monthlyButton()->click();
        QVERIFY(f.dialog->previewLabel()->text().contains("Aylık EUR 1.200,00"));
        f.dialog->amountField()->clear();
        QVERIFY(!f.dialog->previewLabel()->isVisible());
    }

    void switching_to_overhead_keeps_the_selection_but_saves_no_project() {
        Form f(sub("s1", "Adobe CC", 50, "monthly", QDate(2025, 1, 5), {"p1", "p2"}));
        // The edited subscription starts shared with p1 and p2. Toggling to overhead and back must
        // keep the chips, yet saving while overhead is chosen sends an empty project list.
        f.dialog->overheadTile()->click();
        f.dialog->sharedTile()->click();
        QCOMPARE(f.dialog->selectedProjects(), (QStringList{"p1", "p2"})); // kept while switching
        f.dialog->overheadTile()->click();
        QVERIFY(f.submit());
        QCOMPARE(f.saved.first().sharedAcrossProjects, QStringList());
    }

    void project_list_states_in_the_form() {
        Form f;
        f.dialog->sharedTile()->click();
        // While the list is loading no chips exist. An error shows the message with the error text
        // appended, and an empty loaded list shows the no-projects message.
        f.projects.set(AsyncValue<QList<ProjectModel>>::loading());
        QVERIFY(f.dialog->projectChips().isEmpty());
        f.projects.set(AsyncValue<QList<ProjectModel>>::error("zaman aşımı"));
        QCOMPARE(f.dialog->projectsMessage()->text(),
                 QStringLiteral("Projeler yüklenirken hata oluştu: zaman aşımı"));
        f.projects.set(AsyncValue<QList<ProjectModel>>::data({}));
        QCOMPARE(f.dialog->projectsMessage()->text(),
                 QStringLiteral("Dağıtım yapılacak aktif proje bulunamadı."));
    }

    void save_failure_shows_the_controller_error_or_the_fallback() {
        Form f;
        f.dialog->nameEdit()->setText("Figma");
        f.dialog->amountField()->setText("15");
        f.answer = false;
        // With error set, the dialog shows the controller's message as is; once it is cleared, the
        // dialog falls back to its own text. The dialog stays open after a failed save.
        f.error = SubscriptionActionController::kCannotManage;
        QVERIFY(!f.submit());
        QCOMPARE(f.dialog->failure(), QStringLiteral("You do not have permission to manage subscriptions."));
        QVERIFY(f.dialog->isVisible());
        f.error.clear();
        QVERIFY(!f.submit());
        QCOMPARE(f.dialog->failure(), QStringLiteral("Abonelik kaydedilemedi."));
    }

    // ---- the screen -----------------------------------------------------------------

    void rights_per_role_data() {
        // canAdd is whether the add button shows, and actions are the row action ids offered.
        // Owner and partner may edit and delete, a member may only edit, and a viewer gets neither
        // and no add button.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("owner") << "owner" << true << QStringList{"edit", "delete"};
        QTest::newRow("partner") << "partner" << true << QStringList{"edit", "delete"};
        QTest::newRow("member") << "member" << true << QStringList{"edit"};
        QTest::newRow("viewer") << "viewer" << false << QStringList{};
    }
    void rights_per_role() {
        QFETCH(QString, role);
        QFETCH(bool, canAdd);
        QFETCH(QStringList, actions);
        Studio st(role);
        // An empty loaded list puts the list on its empty face, whose button is checked below.
        st.state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data({}));
        auto* screen =
            st.show(new SubscriptionsScreen({st.state->workspace.currentWorkspace, st.state->subscriptions,
                                             st.state->subscriptionActions, st.state->projects}));
        // isVisibleTo the host judges the button's visibility relative to the window rather than
        // on screen.
        QCOMPARE(screen->addButton()->isVisibleTo(st.host.get()), canAdd);
        QCOMPARE(screen->rowActionIds(), actions);
        // The empty state's button is there for everyone (the controller refuses on saving).
        QCOMPARE(screen->list()->face(), StateView::Face::Empty);
        QVERIFY(screen->list()->states()->emptyActionButton()->isVisibleTo(st.host.get()));
    }

    void list_rows_summary_calendar_and_filters() {
        Studio st("owner");
        // Fixing today makes badges and counts stable. GitHub started on 2025-02-15 with a monthly
        // cycle, so it renews on 2025-03-15. Unity starts on 2025-03-16, and Adobe's yearly
        // renewal falls in 2026.
        const QDate today(2025, 3, 15);
        st.state->subscriptions.today.set(today);
        // s1 is shared with p1, p2 and an id that is not in the project list.
        st.state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data({
            sub("s1", "Adobe Creative Cloud", 1200, "yearly", QDate(2025, 2, 13), {"p1", "p2", "gone"}),
            sub("s2", "GitHub Team", 50, "monthly", QDate(2025, 2, 15)),        // renews today
            sub("s3", "Unity Pro", 185, "monthly", QDate(2025, 3, 16), {"p1"}), // starts tomorrow
        }));
        auto* screen =
            st.show(new SubscriptionsScreen({st.state->workspace.currentWorkspace, st.state->subscriptions,
                                             st.state->subscriptionActions, st.state->projects}));
        auto& model = screen->model();
        QCOMPARE(model.rowCount(), 3);
        const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role).toString();
        };
        // Row 0 is Adobe: 1200 yearly shows as 100 a month, with the yearly sum as secondary text.
        // The 100 splits three ways at 33.33: the first project goes in the display text, and the
        // rest are joined by a middle dot in the secondary text. The unknown id is labelled Proje.
        QCOMPARE(cell(0, SubscriptionsScreen::AmountColumn), QStringLiteral("USD 100,00/ay"));
        QCOMPARE(cell(0, SubscriptionsScreen::AmountColumn, recordrole::Secondary),
                 QStringLiteral("Yıllık USD 1.200,00"));
        QCOMPARE(cell(0, SubscriptionsScreen::AllocationColumn),
                 QStringLiteral("Orbit Drifters: USD 33,33/ay"));
        QCOMPARE(cell(0, SubscriptionsScreen::AllocationColumn, recordrole::Secondary),
                 QStringLiteral("Lantern Hollow: USD 33,33/ay  ·  Proje: USD 33,33/ay"));
        // Row 1 has no projects, so its allocation badge is full overhead. Row 2 has not started,
        // so its renewal badge gives the days until its start date.
        QCOMPARE(cell(1, SubscriptionsScreen::AllocationColumn, recordrole::Badge),
                 QStringLiteral("Stüdyo Genel Gideri (%100)"));
        QCOMPARE(cell(1, SubscriptionsScreen::RenewalColumn, recordrole::Badge),
                 QStringLiteral("Bugün yenileniyor"));
        QCOMPARE(cell(1, SubscriptionsScreen::AmountColumn, recordrole::Secondary),
                 QStringLiteral("Aylık ödeme"));
        QCOMPARE(cell(2, SubscriptionsScreen::RenewalColumn, recordrole::Badge),
                 QStringLiteral("1 gün sonra başlıyor (16.03.2025)"));
        QCOMPARE(cell(0, SubscriptionsScreen::NameColumn, recordrole::Secondary),
                 QStringLiteral("Tasarım ve Çizim"));

        const QList<SummaryCard*> cards = screen->summaryCards();
        // Monthly total 100 + 50 + 185 = 335, times 12 = 4020 a year. The overhead card holds s2's
        // 50, and the shared card 100 + 185 = 285. The last card counts tools, and one renewal in
        // seven days: GitHub's today, not Unity's first payment.
        QCOMPARE(cards[0]->value(), QStringLiteral("USD 335,00/ay"));
        QCOMPARE(cards[0]->caption(), QStringLiteral("Yıllık tahmini gider: USD 4.020,00"));
        QCOMPARE(cards[1]->value(), QStringLiteral("USD 50,00/ay"));
        QCOMPARE(cards[2]->value(), QStringLiteral("USD 285,00/ay"));
        QCOMPARE(cards[3]->value(), QStringLiteral("3 araç"));
        QCOMPARE(cards[3]->caption(), QStringLiteral("Önümüzdeki 7 günde 1 yenileme"));

        // The calendar: today (GitHub) and tomorrow (Unity's first payment); April's fall outside.
        const QList<QFrame*> days = screen->calendar()->dayTiles();
        // Two tiles, the first being today, which carries GitHub's 50.
        QCOMPARE(days.size(), 2);
        QStringList amounts;
        for (QLabel* l : days.first()->findChildren<QLabel*>("renewalAmount")) amounts << l->text();
        QVERIFY(amounts.contains("USD 50,00"));

        // Cycle chips: yearly, again to clear.
        Chip* yearly = nullptr;
        for (Chip* c : screen->cycleStrip()->chips())
            if (c->id() == "yearly") yearly = c;
        QVERIFY(yearly);
        // Clicking the chip stores the cycle filter in state and leaves only Adobe. Clicking it
        // again clears the filter to nullopt.
        yearly->click();
        QCOMPARE(st.state->subscriptions.cycleFilter.peek(), std::optional<QString>("yearly"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(cards[3]->value(), QStringLiteral("1 araç")); // the figures follow the filters
        yearly->click();
        QCOMPARE(st.state->subscriptions.cycleFilter.peek(), std::nullopt);
        QCOMPARE(model.rowCount(), 3);

        // Allocation filter: overhead only, then one project.
        QComboBox* alloc = screen->allocationFilter();
        QVERIFY(alloc->isVisibleTo(st.host.get()));
        // Five entries: all, overhead, and one for each of the three projects.
        QCOMPARE(alloc->count(), 5);
        QCOMPARE(alloc->itemText(0), QStringLiteral("Tüm Dağıtımlar ve Genel Gider"));
        // The screen filters on activated, which the test emits by hand as a user pick would.
        // Index 1, overhead, leaves only s2, and p1 leaves s1 and s3.
        alloc->setCurrentIndex(1);
        emit alloc->activated(1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.at(0).id, QStringLiteral("s2"));
        emit alloc->activated(alloc->findData("p1"));
        QCOMPARE(model.rowCount(), 2);

        // Search by a shared project's name.
        emit alloc->activated(0);
        // After resetting the allocation to all, the lower-case query lantern finds Adobe through
        // its shared project Lantern Hollow. A query with no match empties both the list and the
        // calendar.
        screen->filterBar()->searchField()->setText("lantern");
        QCOMPARE(st.state->subscriptions.searchQuery.peek(), QStringLiteral("lantern"));
        QCOMPARE(model.rowCount(), 1);
        screen->filterBar()->searchField()->setText("nothing matches");
        QCOMPARE(screen->list()->face(), StateView::Face::Empty);
        QCOMPARE(screen->calendar()->dayTiles().size(), 0);
        QVERIFY(screen->calendar()->emptyLabel()->isVisibleTo(st.host.get()));
    }

    void delete_refused_for_a_viewer_names_the_reason() {
        Studio st("viewer");
        st.state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data(
            {sub("s1", "Figma", 15, "monthly", QDate(2025, 1, 1))}));
        auto* screen =
            st.show(new SubscriptionsScreen({st.state->workspace.currentWorkspace, st.state->subscriptions,
                                             st.state->subscriptionActions, st.state->projects}));
        // No "Sil" for a viewer; the deletion path itself still refuses with the controller's message.
        QVERIFY(screen->rowActionIds().isEmpty());
        // Called directly, since a viewer has no row action that opens it.
        ConfirmDialog* confirm =
            screen->confirmDelete(st.state->subscriptions.subscriptions.peek().value()->first());
        QCOMPARE(confirm->messageLabel()->text(),
                 QStringLiteral(
                     "\"Figma\" aboneliğini silmek istediğinize emin misiniz? Bu işlem geri alınamaz."));
        // The dialog's submit succeeds even though deletion is refused. The refusal arrives later
        // as a failure notice in the host window, so the test polls for up to three seconds.
        QVERIFY(nv_test::wait(confirm->submit()));
        QVERIFY(QTest::qWaitFor([&] { return !st.noticeTexts().isEmpty(); }, 3000));
        QCOMPARE(st.noticeTexts().first(),
                 QStringLiteral("Abonelik silinirken bir hata oluştu: You do not have "
                                "permission to delete subscriptions."));
        QCOMPARE(st.noticeKind(), QStringLiteral("failure"));
    }

    void narrow_list_hides_secondary_columns() {
        Studio st("owner");
        st.state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data(
            {sub("s1", "Figma", 15, "monthly", QDate(2025, 1, 1))}));
        auto* screen =
            st.show(new SubscriptionsScreen({st.state->workspace.currentWorkspace, st.state->subscriptions,
                                             st.state->subscriptionActions, st.state->projects}),
                    640);
        // At 640 wide the renewal column is hidden, and widening to 1280 shows it again. The
        // layout reacts to resize events, so both checks poll.
        QVERIFY(QTest::qWaitFor(
            [&] { return screen->list()->table()->isColumnHidden(SubscriptionsScreen::RenewalColumn); }));
        st.host->resize(1280, 900);
        QVERIFY(QTest::qWaitFor(
            [&] { return !screen->list()->table()->isColumnHidden(SubscriptionsScreen::RenewalColumn); }));
    }
};

QTEST_MAIN(TstSubscriptionsScreen)
#include "tst_subscriptions_screen.moc"
