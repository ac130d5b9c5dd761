/*
 * Tests the projects screen, its cards, the card grid, the project form dialog and the delete
 * question under a Turkish default locale. Each test builds a Fixture that holds the state values
 * the screen reads: the studio id, the current workspace, dropdown options, the project list and a
 * ProjectActionController over the current workspace and the projects repository. Tests change
 * these values, such as the current studio, the list or the figures, and then check the visible
 * widgets, their texts and the controller's action status. Idle status means a check stopped the
 * write before any action; a backend error means the write passed every check.
 */
#include "core/utils/csv_writer.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/state_view.h"
#include "core/widgets/spinner_button.h"
#include "features/projects/presentation/screens/projects_screen.h"
#include "features/projects/presentation/widgets/project_card.h"
#include "features/projects/presentation/widgets/project_form_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <nv_test/wait.h>

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace nv;
using nv_test::wait;

namespace {

// Builds studio w1, named Pixel, priced in USD, for the given role. Permissions are written as
// JSON with single quotes, which become double quotes before parsing, so {'edit_project':true}
// becomes a one-key permissions object. An empty string adds no permissions key.
WorkspaceModel studio(const QString& role, const QString& permissions = {}) {
    QJsonObject row{{"id", "w1"}, {"studio_name", "Pixel"}, {"currency_code", "USD"}};
    if (!permissions.isEmpty())
        row.insert("permissions",
                   QJsonDocument::fromJson(QString(permissions).replace('\'', '"').toUtf8()).object());
    return WorkspaceModel::fromMap(row, role);
}

// Creates a project in studio w1 with a fixed creation time. The default budget of 0 is the case
// the card shows without a budget bar.
ProjectModel project(const QString& id, const QString& name, double budget = 0) {
    ProjectModel p;
    p.id = id;
    p.workspaceId = "w1";
    p.name = name;
    p.budget = budget;
    p.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    return p;
}

// The projects of one studio without a backend client: writes that pass the right checks
// end at the missing client, so a refusal and a backend failure can be told apart.
struct Fixture {
    // Left empty, so every write that reaches the backend fails.
    state::Value<std::shared_ptr<backend::SupabaseClient>> client;
    state::Value<QString> studioId{QStringLiteral("w1")};
    // Starts as owner, so a default Fixture has every right.
    state::Value<std::optional<WorkspaceModel>> current{studio("owner")};
    state::Value<std::shared_ptr<DropdownOptionsRepository>> optionsRepository;
    StudioDropdownOptionsNotifier options{studioId, optionsRepository};
    // Members are built in declaration order: options needs studioId and optionsRepository,
    // projects needs client and studioId, and actions needs projects.repository. Those members
    // must stay declared before the ones that use them.
    ProjectsState projects{client, studioId};
    ProjectActionController actions{current, projects.repository};
    state::Value<ProjectFiguresMap> figures;
    // Declared after the state it shows, so it is destroyed first. It deletes its child screen
    // before the values the screen reads are gone.
    QWidget window;
    // Owned by window through the Qt parent, so no delete is needed.
    ProjectsScreen* screen = nullptr;

    // Filling the list before building the screen lets the screen start on its content face.
    explicit Fixture(const QList<ProjectModel>& rows = {project("p1", "Star Forge", 1000)}) {
        projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::data(rows));
        window.resize(1100, 800);
        screen = new ProjectsScreen(projects, actions, current, options, &window);
        screen->resize(window.size());
        window.show();
    }
    // QList::value gives nullptr for an index past the end.
    ProjectCard* card(int i = 0) const { return screen->cards().value(i); }
    // Returns the texts of the card's menu actions, or an empty list when the card has no menu.
    QStringList menuEntries(int i = 0) const {
        QStringList out;
        if (QMenu* m = card(i)->menu())
            for (QAction* a : m->actions()) out << a->text();
        return out;
    }
    // Collects the text of each widget named notice under the window that has a noticeText label.
    // The delete test uses it to wait for the red failure notice.
    QStringList notices() const {
        QStringList out;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("notice")))
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("noticeText"))) out << l->text();
        return out;
    }
};

// Builds a standalone card outside any screen, with default Rights. Passing nullopt for figures
// means the card has none yet.
std::unique_ptr<ProjectCard> cardWith(double budget, std::optional<ProjectCardFigures> figures,
                                      QStringList platforms = {}) {
    ProjectModel p = project("p1", "Star Forge", budget);
    p.platforms = platforms;
    return std::make_unique<ProjectCard>(p, "USD", figures, ProjectCard::Rights{}, false);
}

} // namespace

class TstProjectsScreen : public QObject {
    Q_OBJECT
private slots:
    // The expected texts use Turkish formatting: a dot for thousands and a comma for decimals, as
    // in 1.750 and 1250,50.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }

    // Each control exists exactly for the member with its right.
    void rightGates_data() {
        // Each row gives the role and permissions, whether the new-project button shows, the card
        // menu's entries (Düzenle for edit, Sil for delete), and whether the form offers adding a
        // stage.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("addStage");
        QTest::newRow("owner") << "owner"
                               << "" << true << QStringList{"Düzenle", "Sil"} << true;
        QTest::newRow("member") << "member"
                                << "" << true << QStringList{"Düzenle"} << false;
        QTest::newRow("viewer") << "viewer"
                                << "" << false << QStringList{} << false;
        // A plain member can create and edit. Once a permissions object is present, this member's
        // project rights come from it, so expense and revenue rights alone leave no project
        // control.
        QTest::newRow("accountant preset")
            << "member"
            << "{'view_expenses':true,'add_expense':true,'delete_expense':true,"
               "'view_revenues':true,'add_revenue':true}"
            << false << QStringList{} << false;
        QTest::newRow("manager") << "member"
                                 << "{'create_project':true,'edit_project':true,'delete_project':true,"
                                    "'manage_team':true}"
                                 << true << QStringList{"Düzenle", "Sil"} << true;
        // edit_project alone gives the edit entry but no new-project button and no stage button.
        QTest::newRow("editor only") << "member"
                                     << "{'edit_project':true}" << false << QStringList{"Düzenle"} << false;
    }
    void rightGates() {
        QFETCH(QString, role);
        QFETCH(QString, permissions);
        QFETCH(bool, create);
        QFETCH(QStringList, menu);
        QFETCH(bool, addStage);
        Fixture f;
        // Set after the screen exists, so the controls must follow a change of studio and not only
        // the studio seen at construction.
        f.current.set(studio(role, permissions));
        QCOMPARE(f.screen->newProjectButton()->isVisible(), create);
        QCOMPARE(f.menuEntries(), menu);
        // A card has a menu button only when its menu would have at least one entry.
        QCOMPARE(f.card()->menuButton() != nullptr, !menu.isEmpty());
        // With no project passed, the create form opens.
        ProjectFormDialog* d = f.screen->openProjectDialog();
        QCOMPARE(d->addStatusButton() != nullptr, addStage);
        d->close();

        // The empty state offers the first project only to those who may create one.
        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::data({}));
        QCOMPARE(f.screen->states()->face(), StateView::Face::Empty);
        // isVisibleTo checks the button against the state view. The result does not depend on
        // whether the view itself is on screen.
        QCOMPARE(f.screen->states()->emptyActionButton()->isVisibleTo(f.screen->states()), create);
    }

    void headerAndStates() {
        Fixture f({project("p1", "A"), project("p2", "B")});
        // With data, the subtitle counts the projects. While loading, it shows a general line
        // instead.
        QCOMPARE(f.screen->subtitle()->text(), QString("2 aktif oyun projesi"));
        QCOMPARE(f.screen->states()->face(), StateView::Face::Content);
        QCOMPARE(f.screen->cards().size(), 2);

        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::loading());
        QCOMPARE(f.screen->states()->face(), StateView::Face::Loading);
        QCOMPARE(f.screen->subtitle()->text(), QString("Oyun projelerinizi ve bütçelerinizi yönetin"));

        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::error("boom"));
        QCOMPARE(f.screen->states()->face(), StateView::Face::Error);
        QCOMPARE(f.screen->states()->errorMessage(), QString("Projeler yüklenirken hata oluştu: boom"));
        // The error face shows no retry button.
        QVERIFY(!f.screen->states()->retryButton()->isVisibleTo(f.screen->states()));

        f.projects.projects.list.set(state::AsyncValue<QList<ProjectModel>>::data({}));
        QCOMPARE(f.screen->states()->face(), StateView::Face::Empty);
        QCOMPARE(f.screen->subtitle()->text(), QString("0 aktif oyun projesi"));
    }

    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // More than 1200 pixels gives 3 columns, and exactly 1200 still gives 2. 750 and 600 both
        // give 1.
        QTest::newRow("1300") << 1300 << 3;
        QTest::newRow("1201") << 1201 << 3;
        QTest::newRow("1200") << 1200 << 2;
        QTest::newRow("900") << 900 << 2;
        QTest::newRow("750") << 750 << 1;
        QTest::newRow("600") << 600 << 1;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Checks the static rule, then the same width on a live grid.
        QCOMPARE(CardGrid::columnsFor(width), columns);
        CardGrid grid;
        QList<QWidget*> cards;
        for (int i = 0; i < 4; ++i) cards << new QWidget;
        grid.setCards(cards);
        grid.show();
        grid.resize(width, 10);
        QCOMPARE(grid.columns(), columns);
        // Ceiling division: 4 cards in 3 columns gives (4+2)/3 = 2 rows. The height is then 2 ×
        // kHeight plus one 20-pixel gap between rows.
        const int rows = (4 + columns - 1) / columns;
        QCOMPARE(grid.height(), rows * ProjectCard::kHeight + (rows - 1) * 20);
    }

    void cardFigures_data() {
        QTest::addColumn<double>("budget");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("profit");
        // The bar's value is cost per mille of budget, capped at 1000. With a budget of 0 there is
        // no bar.
        QTest::addColumn<int>("bar"); // per mille; -1: no bar
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("profitText");
        QTest::newRow("45 %") << 1000.0 << 450.0 << 0.0 << 450 << "%45 kullanıldı" << false << "";
        // A cost of 1200 against 1000 fills the bar to the cap and turns the cost and bar red. The
        // usage text shows the 200 overrun instead of a percentage.
        QTest::newRow("over budget") << 1000.0 << 1200.0 << -200.0 << 1000 << "Bütçe aşımı: USD 200" << true
                                     << "";
        QTest::newRow("no budget") << 0.0 << 500.0 << 0.0 << -1 << "" << false << "";
        // Profit text appears only for a positive profit: 1750 reads +USD 1.750 Net Kâr. Profits
        // of 0, -5 and -200 leave it empty.
        QTest::newRow("with profit") << 1000.0 << 250.0 << 1750.0 << 250 << "%25 kullanıldı" << false
                                     << "+USD 1.750 Net Kâr";
        // 999.5 of 1000 rounds up to a full bar and %100, yet stays uncoloured because the cost
        // does not exceed the budget.
        QTest::newRow("negative profit")
            << 1000.0 << 999.5 << -5.0 << 1000 << "%100 kullanıldı" << false << "";
    }
    void cardFigures() {
        QFETCH(double, budget);
        QFETCH(double, cost);
        QFETCH(double, profit);
        QFETCH(int, bar);
        QFETCH(QString, usage);
        QFETCH(bool, red);
        QFETCH(QString, profitText);
        // The figures take the row's budget, cost and profit in that order.
        auto card = cardWith(budget, ProjectCardFigures{budget, cost, profit});
        QCOMPARE(card->costLabel()->property("tone").toString() == "danger", red);
        QCOMPARE(card->budgetBar() != nullptr, bar >= 0);
        if (bar >= 0) {
            QCOMPARE(card->budgetBar()->value(), bar);
            QCOMPARE(card->budgetBar()->property("tone").toString() == "danger", red);
            QCOMPARE(card->usageLabel()->text(), usage);
        }
        // A card without a profit label counts as empty text.
        QCOMPARE(card->profitLabel() ? card->profitLabel()->text() : QString(), profitText);
    }

    void cardWithoutFigures() {
        // Without figures the cost shows ..., and of six platforms only the first four are shown.
        auto card =
            cardWith(1000, std::nullopt, {"Steam", "Epic Games", "PlayStation", "Xbox", "GOG", "Web"});
        QCOMPARE(card->costLabel()->text(), QString("..."));
        QVERIFY(!card->budgetBar());
        QCOMPARE(card->shownPlatforms(), (QStringList{"Steam", "Epic Games", "PlayStation", "Xbox"}));
        QCOMPARE(card->releaseText(), QString("Tarih belirtilmedi"));
        ProjectModel dated = project("p2", "B");
        dated.targetReleaseDate = QDate(2026, 3, 5);
        // The upper-case RELEASED still maps to the same stage name, Yayınlandı, that csvExport
        // gets from Released.
        dated.status = "RELEASED";
        ProjectCard c2(dated, "USD", std::nullopt, {}, false);
        // The release month is formatted as MMM yyyy in the default locale.
        QCOMPARE(c2.releaseText(), QLocale().toString(QDate(2026, 3, 5), "MMM yyyy"));
        QCOMPARE(c2.findChild<Badge*>("projectStatus")->text(), QString("Yayınlandı"));
    }

    // The screen reads the cards' figures through its hook and follows their changes.
    void figuresHook() {
        Fixture f;
        QCOMPARE(f.card()->costLabel()->text(), QString("..."));
        // Until the screen is given this hook, the card shows ... for its cost.
        f.screen->setFigures(&f.figures);
        // Setting the value after the hook is attached must reach the card. A budget of 1000 and a
        // cost of 450 give USD 450 and 45 percent.
        f.figures.set({{"p1", {1000, 450, 0}}});
        QCOMPARE(f.card()->costLabel()->text(), QString("USD 450"));
        QCOMPARE(f.card()->usageLabel()->text(), QString("%45 kullanıldı"));
        QString opened;
        f.screen->setProjectOpener([&](QWidget*, const QString& id) { opened = id; });
        // A click inside the card body calls the opener with that card's project id.
        QTest::mouseClick(f.card(), Qt::LeftButton, {}, QPoint(40, 200));
        QCOMPARE(opened, QString("p1"));
    }

    void formDefaultsAndRules() {
        Fixture f;
        ProjectFormDialog* d = f.screen->openProjectDialog();
        QCOMPARE(d->titleLabel()->text(), QString("Yeni Proje"));
        QCOMPARE(d->primaryButton()->text(), QString("Projeyi Oluştur"));
        // A new project starts in stage In Development with Steam as its only platform.
        QCOMPARE(d->statusBox()->value(), QString("In Development"));
        QCOMPARE(d->selectedPlatforms(), QStringList{"Steam"});
        QVERIFY(!d->releaseField()->date().isValid());
        // No date is set, yet the picker opens 180 days from today within the range 2020 to 2035.
        QCOMPARE(d->releaseField()->pickerInitialDate(), QDate::currentDate().addDays(180));
        QCOMPARE(d->releaseField()->first(), QDate(2020, 1, 1));
        QCOMPARE(d->releaseField()->last(), QDate(2035, 1, 1));

        // The name is required, after trimming.
        d->nameField()->lineEdit()->setText("   ");
        // A name of only spaces fails validation before any action is sent, so the controller
        // stays Idle.
        QVERIFY(!wait(d->submit()));
        QCOMPARE(d->nameField()->error(), QString("Proje adı zorunludur"));
        QCOMPARE(f.actions.status.peek().kind, state::ActionStatus::Kind::Idle); // nothing was sent

        // Chips append in the order chosen and remove on deselecting.
        const auto chip = [&](const QString& name) {
            for (Chip* c : d->platformChips())
                if (c->text() == name) return c;
            return static_cast<Chip*>(nullptr);
        };
        chip("Web")->click();
        chip("iOS")->click();
        // Selections keep the order they were clicked in, after the preselected Steam.
        QCOMPARE(d->selectedPlatforms(), (QStringList{"Steam", "Web", "iOS"}));
        // The first chip is Steam, so clicking it drops Steam from the selection. There are ten
        // chips in all.
        d->platformChips().first()->click();
        QCOMPARE(d->selectedPlatforms(), (QStringList{"Web", "iOS"}));
        QCOMPARE(d->platformChips().size(), 10);

        d->nameField()->lineEdit()->setText("  Star Forge ");
        d->budgetField()->setText("25.5");
        // buildProject trims the name, parses the budget and leaves the id empty, which marks a
        // new project. Start and release dates stay unset.
        const ProjectModel p = d->buildProject("w1");
        QCOMPARE(p.name, QString("Star Forge"));
        QCOMPARE(p.budget, 25.5);
        QCOMPARE(p.id, QString());
        QCOMPARE(p.workspaceId, QString("w1"));
        QVERIFY(!p.startDate);
        QVERIFY(!p.targetReleaseDate);
    }

    void budgetRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("saved");
        // Under the Turkish locale, both dot and comma read as the decimal mark. Blank or
        // non-numeric text saves as 0.
        QTest::newRow("dot") << "25.5" << 25.5;
        QTest::newRow("comma") << "25,5" << 25.5;
        QTest::newRow("whole") << "25000" << 25000.0;
        QTest::newRow("blank") << "  " << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
    }
    void budgetRule() {
        QFETCH(QString, typed);
        QFETCH(double, saved);
        Fixture f;
        ProjectFormDialog* d = f.screen->openProjectDialog();
        d->budgetField()->clear();
        // The text is typed key by key through the field, and the result must match parseBudget
        // applied to the same text.
        QTest::keyClicks(d->budgetField(), typed);
        QCOMPARE(d->buildProject("w1").budget, saved);
        QCOMPARE(ProjectFormDialog::parseBudget(typed), saved);
    }

    void editKeepsStoredValues() {
        ProjectModel p = project("p1", "Star Forge", 1234.6);
        p.status = "On Hold";
        p.platforms = {"PC (Steam)", "Steam"};
        p.targetReleaseDate = QDate(2040, 6, 1);
        Fixture f({p});
        ProjectFormDialog* d = f.screen->openProjectDialog(p);
        QCOMPARE(d->titleLabel()->text(), QString("Projeyi Düzenle"));
        QCOMPARE(d->primaryButton()->text(), QString("Değişiklikleri Kaydet"));
        // A stored budget of 1234.6 is shown as 1235, and an unchanged save stores 1235.
        QCOMPARE(d->budgetField()->text(), QString("1235"));
        // A stage outside the studio's list stays selected under its own text.
        QVERIFY(d->statusBox()->hasTemporaryEntry());
        QCOMPARE(d->statusBox()->currentText(), QString("On Hold"));
        // The picker opens inside its range; the stored date stays until a day is picked.
        QCOMPARE(d->releaseField()->pickerInitialDate(), QDate(2035, 1, 1));
        QCOMPARE(d->releaseField()->date(), QDate(2040, 6, 1));
        // A platform without a chip stays in the list.
        QCOMPARE(d->selectedPlatforms(), (QStringList{"PC (Steam)", "Steam"}));

        const ProjectModel kept = d->buildProject("w1");
        QCOMPARE(kept.budget, 1235.0);
        QCOMPARE(kept.status, QString("On Hold"));
        QCOMPARE(kept.targetReleaseDate, QDate(2040, 6, 1));
        // Keeping the id p1 makes the save an edit of the same project.
        QCOMPARE(kept.id, QString("p1"));

        d->releaseField()->setDate(QDate()); // the clear button
        QVERIFY(!d->buildProject("w1").targetReleaseDate);
        d->close();

        ProjectModel upper = p;
        upper.status = "RELEASED";
        upper.budget = 0;
        ProjectFormDialog* d2 = f.screen->openProjectDialog(upper);
        // RELEASED matches a known stage, so no temporary entry is added. A budget of 0 leaves the
        // field empty.
        QVERIFY(!d2->statusBox()->hasTemporaryEntry());
        QCOMPARE(d2->statusBox()->currentText(), QString("Yayınlandı"));
        QCOMPARE(d2->budgetField()->text(), QString());
    }

    void saveFailures() {
        Fixture f;
        // Without a studio nothing is sent.
        f.current.set(std::nullopt);
        ProjectFormDialog* d = f.screen->openProjectDialog();
        d->nameField()->lineEdit()->setText("Star Forge");
        QVERIFY(!wait(d->submit()));
        QCOMPARE(d->failure(), QString("Aktif bir stüdyo seçili değil. Lütfen tekrar deneyin."));
        QCOMPARE(f.actions.status.peek().kind, state::ActionStatus::Kind::Idle);
        d->close();

        // A refused save keeps the form open with its input.
        f.current.set(studio("viewer"));
        d = f.screen->openProjectDialog();
        d->nameField()->lineEdit()->setText("Star Forge");
        QVERIFY(!wait(d->submit()));
        QVERIFY(d->isVisible());
        QCOMPARE(d->failure(), QString("Proje kaydedilemedi. Lütfen bağlantınızı kontrol edin."));
        QCOMPARE(f.actions.status.peek().error, ProjectActionController::kCannotCreate);
        QCOMPARE(d->nameField()->lineEdit()->text(), QString("Star Forge"));
    }

    void deleteConfirmation() {
        Fixture f;
        ConfirmDialog* d = f.screen->confirmDelete(f.card()->project());
        QCOMPARE(d->titleLabel()->text(), QString("Projeyi Sil"));
        QCOMPARE(
            d->messageLabel()->text(),
            QString(
                "\"Star Forge\" projesini silmek istediğinize emin misiniz? Doğrudan giderler stüdyo genel "
                "gideri olarak aktarılacaktır."));
        QCOMPARE(d->primaryButton()->text(), QString("Projeyi Sil"));
        QCOMPARE(d->cancelButton()->text(), QString("Vazgeç"));
        d->cancelButton()->click();
        // Lets queued events run, so any action started by cancelling would show up in the status
        // or the notices.
        QTest::qWait(20);
        QCOMPARE(f.actions.status.peek().kind, state::ActionStatus::Kind::Idle);
        QVERIFY(f.notices().isEmpty());

        // Confirming closes the question, then deletes; a failure is a red notice.
        d = f.screen->confirmDelete(f.card()->project());
        // The dialog may be deleted after it closes, so a QPointer checks it without touching a
        // freed object.
        QPointer<ConfirmDialog> guard(d);
        d->primaryButton()->click();
        // Deleting is asynchronous; the test waits up to two seconds for the notice.
        QVERIFY(QTest::qWaitFor([&] { return !f.notices().isEmpty(); }, 2000));
        QVERIFY(!guard || !guard->isVisible());
        QCOMPARE(f.notices(), QStringList{"Proje silinirken bir hata oluştu."});
        // The backend error shows that the delete passed the owner's rights checks and reached the
        // missing client.
        QCOMPARE(f.actions.status.peek().error, QString("The backend is not available."));

        // The card menu's "Sil" asks first.
        f.card()->menu()->actions().last()->trigger();
        bool asked = false;
        for (auto* c : f.screen->findChildren<ConfirmDialog*>("deleteProjectDialog"))
            asked = asked || c->isVisible();
        QVERIFY(asked);
    }

    void csvExport() {
        ProjectModel a = project("p1", "Star Forge", 1000);
        a.platforms = {"Steam", "GOG"};
        a.status = "Released";
        a.targetReleaseDate = QDate(2026, 3, 5);
        ProjectModel b = project("p2", "=Evil", 0);
        Fixture f({a, b});
        f.screen->setFigures(&f.figures);
        f.figures.set({{"p1", {1000, 450, 1250.5}}});
        const QByteArray bytes = f.screen->csvTable().toBytes();
        // The file starts with a three-byte byte-order mark, and rows end in CRLF with
        // semicolon-separated fields.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // the byte-order mark
        // mid(3) skips the mark, and SkipEmptyParts drops the empty piece after the final CRLF.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("Proje;Durum;Platformlar;Hedef Çıkış Tarihi;Planlanan Bütçe (USD);"
                                   "Gerçekleşen Maliyet (USD);Net Kâr (USD);Bütçe Kullanımı (%)"));
        // Platforms join with a comma and a space, the date reads dd.MM.yyyy, and money has two
        // decimals. Usage is 450 of 1000, written as 45.
        QCOMPARE(lines[1], QString("Star Forge;Yayınlandı;Steam, GOG;05.03.2026;1000,00;450,00;1250,50;45"));
        // A leading = gets an apostrophe so a spreadsheet shows the name as text. Project b has no
        // figures, so cost, profit and usage are empty, while its budget of 0 still prints 0,00.
        // With no status set in the test, it shows Geliştirme Aşamasında.
        QCOMPARE(lines[2], QString("'=Evil;Geliştirme Aşamasında;;;0,00;;;"));
    }
};

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstProjectsScreen)
#include "tst_projects_screen.moc"
