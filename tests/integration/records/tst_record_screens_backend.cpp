// The projects and revenues screens against the local backend: what one client saves,
// edits and deletes through the forms and confirmations reaches another client's list.
#include "records_fixture.h"

#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/spinner_button.h"
#include "features/projects/presentation/screens/projects_screen.h"
#include "features/projects/presentation/widgets/project_form_dialog.h"
#include "features/revenues/presentation/screens/revenues_screen.h"
#include "features/revenues/presentation/widgets/revenue_form_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace nv;
using namespace records_test;

// The owner drives real screens and form dialogs as a user would. Each result is then read from
// the watcher's live lists, so a passing check means the change went through the backend and
// reached a second client. It does not merely show that the owner's screen updated itself.
class TstRecordScreensBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<Actor> owner;   // uses the screens
    // This second client is signed in with the same account. Its lists only change through the
    // backend's streams.
    std::unique_ptr<Actor> watcher; // the same owner on another machine
    // This value is left as default-constructed. It exists only so the options notifier below has
    // a repository value to read.
    state::Value<std::shared_ptr<DropdownOptionsRepository>> noOptionsStore;
    // The project and revenue screens take this notifier by reference. It is created in
    // initTestCase, once the owner's studio id is known.
    std::unique_ptr<StudioDropdownOptionsNotifier> options;
    QString email = uniqueEmail("screens-owner");

private slots:
    // Both clients must be signed in before the slots run. The final wait also confirms that the
    // owner's project stream has delivered its first, empty list, so the first project created is
    // the only one the screens will show.
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        QVERIFY(!seedUser(email, kPassword, {{"studio_name", "Screens Studio"}, {"currency_code", "USD"}})
                     .isEmpty());
        owner = std::make_unique<Actor>();
        QVERIFY(owner->signIn(email));
        watcher = std::make_unique<Actor>();
        QVERIFY(watcher->signIn(email));
        // The notifier follows the owner's studio id.
        options = std::make_unique<StudioDropdownOptionsNotifier>(owner->studioId, noOptionsStore);
        // Waiting here means the screens below start from a loaded list rather than a loading one.
        QVERIFY(waitList(owner->projects.projects.list, [](const auto& l) { return l.isEmpty(); }));
    }

    // Only the name and budget are filled in. The remaining fields keep whatever the form puts in
    // by default, and the checks on the stored row pin down those defaults.
    void projectsThroughTheScreen() {
        ProjectsScreen screen(owner->projects, owner->projectActions, owner->workspace.currentWorkspace,
                              *options);
        screen.resize(1100, 800);
        screen.show();

        // With no argument, the dialog opens for a new project.
        ProjectFormDialog* form = screen.openProjectDialog();
        form->nameField()->lineEdit()->setText("Lantern Hollow");
        // The budget is typed as plain digits and stored as 42000.0.
        form->budgetField()->setText("42000");
        QVERIFY2(nv_test::wait(form->submit()), qPrintable(form->failure()));
        const auto named = [](const QString& n) {
            return [n](const QList<ProjectModel>& l) {
                return findIf(l, [&](const auto& m) { return m.name == n; });
            };
        };
        // The watcher's copy is the one checked. Finding it there proves the insert went through
        // the backend.
        QVERIFY(waitList(watcher->projects.projects.list, named("Lantern Hollow")));
        const ProjectModel stored = *findIf(*watcher->projects.projects.list.peek().value(),
                                            [](const auto& m) { return m.name == "Lantern Hollow"; });
        // The status and platforms below were never typed in. They are the form's defaults, stored
        // as given.
        QCOMPARE(stored.budget, 42000.0);
        QCOMPARE(stored.status, QString("In Development"));
        QCOMPARE(stored.platforms, QStringList{"Steam"});
        // The screen fills its cards from the owner's list asynchronously, so this is a wait
        // rather than an immediate count.
        QVERIFY(QTest::qWaitFor([&] { return screen.cards().size() == 1; }, 15000));

        // Passing the stored model opens the dialog in edit mode with its fields filled. Only the
        // name changes, so the same row id must be updated in place, not duplicated.
        form = screen.openProjectDialog(stored);
        form->nameField()->lineEdit()->setText("Lantern Hollow II");
        QVERIFY(nv_test::wait(form->submit()));
        QVERIFY(waitList(watcher->projects.projects.list, named("Lantern Hollow II")));

        // Clicking the confirmation's primary button deletes the project. Both the watcher's list
        // and the screen's cards must then become empty.
        ConfirmDialog* ask = screen.confirmDelete(stored);
        ask->primaryButton()->click();
        QVERIFY(waitList(watcher->projects.projects.list, [](const auto& l) { return l.isEmpty(); }));
        QVERIFY(QTest::qWaitFor([&] { return screen.cards().isEmpty(); }, 15000));
    }

    // This screen also takes the projects state, which it uses for the project choice. No project
    // is picked here, so the revenue is saved without one.
    void revenuesThroughTheScreen() {
        RevenuesScreen screen(owner->revenues, owner->revenueActions, owner->projects,
                              owner->workspace.currentWorkspace, *options);
        screen.resize(1100, 900);
        screen.show();
        // The screen must start from an empty, loaded revenue list so that a list size of 1 below
        // means this form's row.
        QVERIFY(waitList(owner->revenues.revenues, [](const auto& l) { return l.isEmpty(); }));

        RevenueFormDialog* form = screen.openRevenueForm();
        // The amount is typed with a comma as the decimal separator, and the stored value must be
        // 1250.75. This shows the amount field reads the comma form.
        QTest::keyClicks(form->amount(), "1250,75");
        QVERIFY2(nv_test::wait(form->submit()), qPrintable(form->failure()));
        QVERIFY(waitList(watcher->revenues.revenues, [](const auto& l) { return l.size() == 1; }));
        const RevenueModel stored = watcher->revenues.revenues.peek().value()->first();
        QCOMPARE(stored.amount, 1250.75);
        // The source, the empty project and today's date are not set by the test. They are what a
        // fresh revenue form submits by default.
        QCOMPARE(stored.source, QString("steam"));
        QVERIFY(!stored.projectId);
        QCOMPARE(stored.date.date(), QDate::currentDate());

        form = screen.openRevenueForm(stored);
        // On edit the amount is set with a dot as the decimal separator. The check expects 99.5 on
        // the same single row.
        form->amount()->setText("99.5");
        QVERIFY(nv_test::wait(form->submit()));
        QVERIFY(waitList(watcher->revenues.revenues,
                         [](const auto& l) { return l.size() == 1 && l.first().amount == 99.5; }));

        // The screen's table model fills from the owner's list asynchronously. Its first row must
        // be there before model().at(0) is read for the delete confirmation.
        QVERIFY(QTest::qWaitFor([&] { return screen.model().rowCount() == 1; }, 15000));
        screen.confirmDelete(screen.model().at(0))->primaryButton()->click();
        QVERIFY(waitList(watcher->revenues.revenues, [](const auto& l) { return l.isEmpty(); }));
    }
};

QTEST_MAIN(TstRecordScreensBackend)
#include "tst_record_screens_backend.moc"
