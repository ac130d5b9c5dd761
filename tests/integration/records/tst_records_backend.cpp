/*
 * Runs the record features end to end against the local backend with three clients: the owner
 * writes through the action controllers, a second session of the same owner checks through its
 * live lists that each write arrives, and a viewer-role member checks that writes and bank details
 * are kept from them. The slots run in declaration order and share state. initTestCase seeds the
 * studio and the viewer's membership, and projects() sets projectId, which revenues,
 * subscriptions, employees and expenses then point at by the name 'Star Forge II'. The receipt
 * slots keep working on the 'Lisans' expense created in expenseWithReceipt. Stored values are
 * confirmed either through the watcher's lists or by reading rows and storage objects with the
 * service key.
 */
#include "records_fixture.h"

#include "features/employees/domain/payroll.h"

#include <nv/backend/error.h>

using namespace nv;
using namespace records_test;

namespace {

// A tiny valid PNG (1x1).
QByteArray pngBytes(char tag = 0) {
    // Each call decodes a fresh copy, so appending a tag never changes the bytes another call
    // returns.
    QByteArray b = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    if (tag) b.append(tag); // distinct content per file, still served as PNG
    return b;
}

} // namespace

// Most slots depend on rows left behind by earlier ones. Running a single slot on its own fails at
// its first lookup of projectId or of the 'Lisans' expense.
class TstRecordsBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<Actor> owner;   // writes
    std::unique_ptr<Actor> watcher; // the same owner on another machine: sees the streams
    std::unique_ptr<Actor> viewer;  // a member with the viewer role
    QString ownerEmail = uniqueEmail("records-owner");
    QString viewerEmail = uniqueEmail("records-viewer");
    // Taken from the owner's current studio after sign-in. Every seeded row and every service-key
    // query filters on it.
    QString studio;
    // Holds the project that survives projects(). Later slots attach records to it and expect the
    // project's name to show up on those records.
    QString projectId;

private slots:
    // The order matters. The viewer's membership row is seeded with the service key after the
    // owner's studio exists and before the viewer signs in. Otherwise the viewer's first studio
    // list would not include the owner's studio, and the studioId comparison would fail.
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        QVERIFY(
            !seedUser(ownerEmail, kPassword, {{"studio_name", "Records Studio"}, {"currency_code", "EUR"}})
                 .isEmpty());
        const QString viewerId = seedUser(viewerEmail, kPassword, {{"has_invite", "true"}});
        QVERIFY(!viewerId.isEmpty());
        owner = std::make_unique<Actor>();
        QVERIFY(owner->signIn(ownerEmail));
        studio = owner->studioId.get();
        // Memberships of other roles cannot be created through the owner's client, so the service
        // key is used.
        seedRow("workspace_members", {{"workspace_id", studio}, {"user_id", viewerId}, {"role", "viewer"}});
        watcher = std::make_unique<Actor>();
        QVERIFY(watcher->signIn(ownerEmail));
        viewer = std::make_unique<Actor>();
        QVERIFY(viewer->signIn(viewerEmail));
        QCOMPARE(viewer->studioId.get(), studio);
        QCOMPARE(viewer->workspace.currentWorkspace.get()->role, "viewer");
        // Every list of a fresh studio arrives empty.
        QVERIFY(waitList(watcher->projects.projects.list, [](const auto& l) { return l.isEmpty(); }));
        QVERIFY(waitList(watcher->expenses.rawExpenses.list, [](const auto& l) { return l.isEmpty(); }));
    }

    // A project is created, renamed, and a second project is created and deleted. The renamed one
    // stays behind, and the later slots rely on it.
    void projects() {
        ProjectModel p;
        p.workspaceId = studio;
        p.name = "Star Forge";
        p.platforms = {"PC", "Steam Deck"};
        p.budget = 25000;
        p.targetReleaseDate = QDate(2026, 3, 5);
        QVERIFY2(wait(owner->projectActions.createProject(p)),
                 qPrintable(owner->projectActions.status.get().error));
        const auto named = [](const QString& n) {
            return [n](const QList<ProjectModel>& l) {
                return findIf(l, [&](const auto& m) { return m.name == n; });
            };
        };
        // The watcher's list is polled until the name appears. The row is then read from that
        // list, so its id and fields are the ones the backend stored.
        QVERIFY(waitList(watcher->projects.projects.list, named("Star Forge")));
        const ProjectModel stored = *findIf(*watcher->projects.projects.list.peek().value(),
                                            [](const auto& m) { return m.name == "Star Forge"; });
        projectId = stored.id;
        QCOMPARE(stored.budget, 25000.0);
        QCOMPARE(stored.targetReleaseDate, QDate(2026, 3, 5));
        QCOMPARE(stored.platforms, (QStringList{"PC", "Steam Deck"}));

        QVERIFY(wait(
            owner->projectActions.updateProject(stored.copyWith({.name = QStringLiteral("Star Forge II")}))));
        QVERIFY(waitList(watcher->projects.projects.list, named("Star Forge II")));
        QVERIFY(!findById(*watcher->projects.projects.list.peek().value(), projectId)->targetReleaseDate);

        // Copying p keeps the same budget, platforms and studio. Only the name changes, so the
        // watcher's list can tell the two projects apart.
        ProjectModel doomed = p;
        doomed.name = "Doomed";
        QVERIFY(wait(owner->projectActions.createProject(doomed)));
        QVERIFY(waitList(watcher->projects.projects.list, named("Doomed")));
        const QString doomedId = findIf(*watcher->projects.projects.list.peek().value(), [](const auto& m) {
                                     return m.name == "Doomed";
                                 })->id;
        // After the delete, only the renamed project may remain. Checking the size as well rules
        // out a leftover copy.
        QVERIFY(wait(owner->projectActions.deleteProject(doomedId)));
        QVERIFY(waitList(watcher->projects.projects.list, [&](const QList<ProjectModel>& l) {
            return !findById(l, doomedId) && l.size() == 1;
        }));
        // Deleting it again changes no row: a failure, not a green notice.
        QVERIFY(!wait(owner->projectActions.deleteProject(doomedId)));
        QVERIFY(owner->projectActions.status.get().isFailed());
    }

    // The revenue is linked to the project through an id padded with spaces. The stored projectId
    // equals projectId exactly, so the padding is removed before the write.
    void revenues() {
        QVERIFY(wait(owner->revenueActions.createRevenue(1500.5, QDateTime(QDate(2025, 3, 7), QTime(18, 30)),
                                                         "  " + projectId + " ", "steam")));
        QVERIFY(waitList(watcher->revenues.revenues, [](const auto& l) { return l.size() == 1; }));
        RevenueModel r = watcher->revenues.revenues.peek().value()->first();
        QCOMPARE(r.amount, 1500.5);
        QCOMPARE(r.projectId, projectId);
        QCOMPARE(r.projectName, "Star Forge II"); // attached from the project list
        QCOMPARE(r.date.date(), QDate(2025, 3, 7));
        // A revenue with a project counts toward projectAmount. The update below moves the same
        // amount into generalAmount.
        QCOMPARE(watcher->revenues.summary.get().projectAmount, 1500.5);

        // A project id made only of spaces is stored as no project. The check after the update
        // expects an empty projectId and a general amount of 200.
        QVERIFY(wait(owner->revenueActions.updateRevenue(r, 200, r.date, QStringLiteral("   "), "grants")));
        QVERIFY(waitList(watcher->revenues.revenues, [](const auto& l) {
            return l.size() == 1 && l.first().source == "grants" && !l.first().projectId;
        }));
        QCOMPARE(watcher->revenues.summary.get().generalAmount, 200.0);
        QVERIFY(wait(owner->revenueActions.deleteRevenue(r)));
        QVERIFY(waitList(watcher->revenues.revenues, [](const auto& l) { return l.isEmpty(); }));
    }

    // The input fields are amount, billing cycle, name, shared projects and start date. The stored
    // name comes back trimmed to 'Unity Pro'.
    void subscriptions() {
        SubscriptionInput in{
            1200, "yearly", "  Unity Pro  ", {projectId}, QDateTime(QDate(2025, 1, 31), QTime(0, 0))};
        QVERIFY(wait(owner->subscriptionActions.createSubscription(in)));
        QVERIFY(waitList(watcher->subscriptions.subscriptions, [](const auto& l) { return l.size() == 1; }));
        SubscriptionModel s = watcher->subscriptions.subscriptions.peek().value()->first();
        QCOMPARE(s.name, "Unity Pro");
        // A yearly amount of 1200 divided over 12 months gives 100.0.
        QCOMPARE(s.monthlyEquivalent(), 100.0);
        QCOMPARE(s.sharedAcrossProjects, QStringList{projectId});
        QCOMPARE(s.projectNames.value(projectId), "Star Forge II");
        // Switching to monthly and clearing the shared projects turns the same input into a studio
        // overhead subscription.
        in.billingCycle = "monthly";
        in.sharedAcrossProjects.clear();
        QVERIFY(wait(owner->subscriptionActions.updateSubscription(s, in)));
        QVERIFY(waitList(watcher->subscriptions.subscriptions, [](const auto& l) {
            return l.size() == 1 && l.first().isStudioOverhead() && !l.first().isYearly();
        }));
        QVERIFY(wait(owner->subscriptionActions.deleteSubscription(s)));
        QVERIFY(waitList(watcher->subscriptions.subscriptions, [](const auto& l) { return l.isEmpty(); }));
    }

    // The employee is fully filled in, including bank details. The checks then show that the
    // owner's second session sees them and the viewer does not see them through any path.
    void employees() {
        EmployeeModel e;
        e.workspaceId = studio;
        e.fullName = "Ayşe Örnek";
        e.roleTitle = "Teknik Sanatçı";
        e.baseSalary = 3000;
        e.employerCost = 750;
        e.currencyCode = "EUR";
        e.isStudioOverhead = false;
        e.primaryProjectId = projectId;
        e.hireDate = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
        e.projectAllocations = {{projectId, 60}};
        e.iban = "TR12 0006 4000 0011 2345 6789 01";
        e.notes = "Maaş ayın 28'inde";
        QVERIFY2(wait(owner->employeeActions.createEmployee(e)),
                 qPrintable(owner->employeeActions.status.get().error));
        // The wait also requires the IBAN to be present, so it does not stop at a copy of the row
        // that lacks bank details.
        QVERIFY(waitList(watcher->employees.employees,
                         [](const auto& l) { return l.size() == 1 && l.first().iban; }));
        EmployeeModel stored = watcher->employees.employees.peek().value()->first();
        QCOMPARE(stored.fullName, "Ayşe Örnek");
        // Bank details reach those who manage the team, and no one else by any way in.
        QCOMPARE(stored.iban, e.iban);
        QCOMPARE(stored.notes, e.notes);
        // The viewer is refused through three paths. The state's model has no bank details. A
        // direct select on the bank-details table returns no rows. Embedding that table in an
        // employees select yields neither an iban column nor any embedded rows.
        QVERIFY(waitList(viewer->employees.employees, [](const auto& l) { return l.size() == 1; }));
        QVERIFY(!viewer->employees.employees.peek().value()->first().hasBankDetails());
        QCOMPARE(wait(viewer->client->from("employee_bank_details").select().execute()).size(), 0);
        const QJsonArray embedded =
            wait(viewer->client->from("employees").select("*,employee_bank_details(*)").execute());
        QCOMPARE(embedded.size(), 1);
        QVERIFY(!embedded.first().toObject().contains("iban"));
        const QJsonValue viewerEmbed = embedded.first().toObject().value("employee_bank_details");
        QVERIFY2(viewerEmbed.isNull() || viewerEmbed.toArray().isEmpty(),
                 QJsonDocument(embedded).toJson().constData());
        // 3000 base salary plus 750 employer cost gives 3750. The employee is not studio overhead
        // and has a primary project, so the whole cost counts as project cost in the summary.
        QCOMPARE(stored.totalMonthlyCost(), 3750.0);
        QCOMPARE(stored.projectName, "Star Forge II");
        QCOMPARE(stored.projectAllocations, (QList<ProjectAllocationItem>{{projectId, 60}}));
        QCOMPARE(watcher->employees.summary.get().projectCost, 3750.0);
        // One update changes three things at once: status to on_leave, so isActive turns false;
        // the IBAN is replaced; and the notes are cleared, not kept.
        stored.status = "on_leave";
        stored.iban = "TR33 0001 0000";
        stored.notes.reset();
        QVERIFY(wait(owner->employeeActions.updateEmployee(stored)));
        QVERIFY(waitList(watcher->employees.employees, [](const auto& l) {
            return l.size() == 1 && !l.first().isActive() && l.first().iban == "TR33 0001 0000" &&
                   !l.first().notes;
        }));
        // The viewer must still lack bank details after the bank-details row has changed.
        QVERIFY(!viewer->employees.employees.peek().value()->first().hasBankDetails());
        QVERIFY(wait(owner->employeeActions.deleteEmployee(stored.id)));
        QVERIFY(waitList(watcher->employees.employees, [](const auto& l) { return l.isEmpty(); }));
    }

    // Refusal is checked at two levels. The controllers reject viewer writes with their fixed
    // messages. Calls made straight through the repositories are rejected by the backend itself. A
    // final service-key read shows that the project's name did not change.
    void viewerWritesRefused() {
        // The controllers refuse before sending anything …
        ProjectModel p;
        p.workspaceId = studio;
        QVERIFY(!wait(viewer->projectActions.createProject(p)));
        QCOMPARE(viewer->projectActions.status.get().error, ProjectActionController::kCannotCreate);
        QVERIFY(!wait(viewer->expenseActions.createExpense(
            {10, "software", QDateTime::currentDateTime(), "x", "Credit Card"})));
        QCOMPARE(viewer->expenseActions.status.get().error, ExpenseActionController::kCannotAdd);
        // … and the backend refuses the same writes sent straight through the repositories.
        ExpenseModel x;
        x.workspaceId = studio;
        x.amount = 10;
        x.date = QDateTime::currentDateTime();
        bool refused = false;
        try {
            // The insert is sent directly, without going through the controller's role check, so
            // only the backend can refuse it. The refusal reaches the test as a thrown
            // BackendError.
            wait(viewer->expenses.repository.get()->createExpense(x));
        } catch (const backend::BackendError&) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(
            waitList(viewer->projects.projects.list, [&](const auto& l) { return findById(l, projectId); }));
        ProjectModel existing = *findById(*viewer->projects.projects.list.peek().value(), projectId);
        existing.name = "Hacked";
        try {
            wait(viewer->projects.repository.get()->updateProject(existing));
            QFAIL("a viewer's update reported success");
        } catch (const backend::BackendError& e) {
            // The backend does not report this as a permission error. The update simply matches no
            // row, and the repository turns that into NoRowsAffected, so a silent no-op is never
            // taken for success.
            QCOMPARE(e.kind(), backend::ErrorKind::NoRowsAffected);
        }
        QCOMPARE(serviceSelect("projects", "select=name&id=eq." + projectId)
                     .first()
                     .toObject()
                     .value("name")
                     .toString(),
                 "Star Forge II");
    }

    // Updating the studio's name and starting balance must not restart the row streams or send the
    // project list back to a loading state. The watcher's later write checks that the owner's
    // stream is still live.
    void renamingTheStudioKeepsTheStreams() {
        // The lambdas capture locals by reference. Using guard as the connection context
        // disconnects them when this slot returns.
        QObject guard; // ends the counting connections with this test
        int projectsRestarted = 0, expensesRestarted = 0, loadingSeen = 0;
        QObject::connect(&owner->projects.projects.stream, &StudioRowStream::restarted, &guard,
                         [&] { ++projectsRestarted; });
        QObject::connect(&owner->expenses.rawExpenses.stream, &StudioRowStream::restarted, &guard,
                         [&] { ++expensesRestarted; });
        QObject::connect(&owner->projects.projects.list, &state::Observable::changed, &guard,
                         [&] { loadingSeen += owner->projects.projects.list.peek().isLoading(); });
        QVERIFY(wait(
            owner->workspaceActions.updateWorkspace("EUR", "Records Studio (renamed)", studio, 12000.0)));
        QCOMPARE(owner->workspace.currentWorkspace.get()->studioName, "Records Studio (renamed)");
        QCOMPARE(owner->workspace.currentWorkspace.get()->startingBalance, 12000.0);
        QCOMPARE(projectsRestarted, 0);
        QCOMPARE(expensesRestarted, 0);
        QCOMPARE(loadingSeen, 0);
        QVERIFY(owner->projects.projects.list.get().hasData());
        // Still live: a write of the watcher arrives.
        QVERIFY(wait(watcher->expenseActions.createExpense(
            {5, "other", QDateTime::currentDateTime(), "Çay", "Cash / Personal"})));
        QVERIFY(waitList(owner->expenses.expenses, [](const auto& l) {
            return findIf(l, [](const ExpenseModel& e) { return e.description == "Çay"; });
        }));
    }

    // Fixing the receipt service's clock makes the object name predictable: the studio folder,
    // then the clock value, an underscore, and the file name.
    void expenseWithReceipt() {
        auto receipts = owner->expenses.receipts.get();
        receipts->clock = [] { return qint64(1700000000001); };
        const ReceiptFile file{QStringLiteral("fiş 03.png"), std::nullopt, pngBytes('a')};
        // The description is sent with spaces around it and read back as 'Lisans'. Later slots
        // find this expense by that exact text.
        QVERIFY2(wait(owner->expenseActions.createExpense({99.9, "software",
                                                           QDateTime(QDate(2025, 3, 5), QTime(9, 0)),
                                                           " Lisans ", "Credit Card", projectId},
                                                          file)),
                 qPrintable(owner->expenseActions.status.get().error));
        QVERIFY(waitList(watcher->expenses.expenses, [](const auto& l) {
            return findIf(l, [](const ExpenseModel& e) { return e.description == "Lisans"; });
        }));
        const ExpenseModel e = *findIf(*watcher->expenses.expenses.peek().value(),
                                       [](const ExpenseModel& x) { return x.description == "Lisans"; });
        QVERIFY(e.receiptUrl);
        // In the stored name, the non-ASCII letter and the space of 'fiş 03.png' each appear as an
        // underscore.
        QVERIFY(e.receiptUrl->contains("/receipts/" + studio + "/1700000000001_fi__03.png"));
        QCOMPARE(e.projectName, "Star Forge II");
        QVERIFY(receipts->isReceiptAddress(*e.receiptUrl));
        // Read through a signed address only.
        const QUrl signedUrl = wait(receipts->signedUrl(*e.receiptUrl));
        QVERIFY(signedUrl.toString().contains("token="));
        QCOMPARE(http("GET", signedUrl).body, pngBytes('a'));
        QCOMPARE(http("GET", QUrl(*e.receiptUrl)).status / 100, 4); // the bucket is private
        // Addresses elsewhere are never signed.
        for (const QString& foreign :
             {QStringLiteral("https://evil.example/storage/v1/object/public/receipts/") + studio + "/x.png",
              QString(*e.receiptUrl).replace("/receipts/", "/avatars/"),
              env("SUPABASE_URL") + "/storage/v1/object/public/receipts/" + studio + "/../x.png"}) {
            QVERIFY2(!receipts->isReceiptAddress(foreign), qPrintable(foreign));
            bool refused = false;
            try {
                wait(receipts->signedUrl(foreign));
            } catch (const AppError& err) {
                refused = err.message() == ReceiptStorageService::kInvalidAddress;
            }
            QVERIFY(refused);
        }
    }

    // An update with a file the bucket rejects must fail as a whole. The row keeps its old
    // description and receipt, and the old file is still readable.
    void receiptEditWithFailingUpload() {
        const ExpenseModel e = *findIf(*owner->expenses.expenses.peek().value(),
                                       [](const ExpenseModel& x) { return x.description == "Lisans"; });
        // The bucket takes images and PDF documents only: this upload fails.
        const ReceiptFile bad{QStringLiteral("kurulum.exe"), std::nullopt, QByteArray("MZ")};
        QVERIFY(!wait(owner->expenseActions.updateExpense(
            e, {120, "software", e.date, "Lisans (yeni)", "Credit Card", projectId}, bad)));
        QVERIFY(
            owner->expenseActions.status.get().error.startsWith(ReceiptStorageService::kUploadFailedPrefix));
        const QJsonObject row = serviceSelect("expenses", "select=*&id=eq." + e.id).first().toObject();
        QCOMPARE(row.value("description").toString(), "Lisans");
        QCOMPARE(row.value("receipt_url").toString(), *e.receiptUrl);
        QCOMPARE(http("GET", wait(owner->expenses.receipts.get()->signedUrl(*e.receiptUrl))).body,
                 pngBytes('a'));

        // A failed upload on create stores nothing either.
        const int before = serviceSelect("expenses", "select=id&workspace_id=eq." + studio).size();
        QVERIFY(!wait(owner->expenseActions.createExpense(
            {1, "other", QDateTime::currentDateTime(), "Yok", "Other"}, bad)));
        QCOMPARE(serviceSelect("expenses", "select=id&workspace_id=eq." + studio).size(), before);
    }

    // The upload succeeds, but the row update then fails on the table's check. The newly uploaded
    // object must be removed, and the row and old file must stay as they were.
    void receiptEditWithFailingRowUpdate() {
        auto receipts = owner->expenses.receipts.get();
        const ExpenseModel e = *findIf(*owner->expenses.expenses.peek().value(),
                                       [](const ExpenseModel& x) { return x.description == "Lisans"; });
        receipts->clock = [] { return qint64(1700000000002); };
        const ReceiptFile next{QStringLiteral("yeni.png"), std::nullopt, pngBytes('b')};
        // A negative amount breaks the table's check: the row update fails after the upload.
        QVERIFY(!wait(owner->expenseActions.updateExpense(
            e, {-5, "software", e.date, "Lisans", "Credit Card", projectId}, next)));
        // The name follows the same pattern as before: studio folder, then clock value
        // 1700000000002, then the file name, which needs no changes.
        const QString uploaded = studio + "/1700000000002_yeni.png";
        const QJsonObject row = serviceSelect("expenses", "select=*&id=eq." + e.id).first().toObject();
        QCOMPARE(row.value("receipt_url").toString(), *e.receiptUrl);
        QCOMPARE(http("GET", wait(receipts->signedUrl(*e.receiptUrl))).body, pngBytes('a'));
        // The new upload was removed again.
        QVERIFY(!receiptExists(uploaded));
        QVERIFY(receiptExists(ReceiptStorageService::objectPathFromAddress(*e.receiptUrl)));
    }

    // A successful replacement points the row at the new file and deletes the old one. Clearing
    // the receipt with no new file then deletes the current one as well.
    void receiptReplacedAndRemoved() {
        auto receipts = owner->expenses.receipts.get();
        const ExpenseModel e = *findIf(*owner->expenses.expenses.peek().value(),
                                       [](const ExpenseModel& x) { return x.description == "Lisans"; });
        receipts->clock = [] { return qint64(1700000000003); };
        const ReceiptFile next{QStringLiteral("fatura.png"), std::nullopt, pngBytes('c')};
        QVERIFY(wait(owner->expenseActions.updateExpense(
            e, {120, "software", e.date, "Lisans", "Credit Card", projectId}, next)));
        QVERIFY(waitList(owner->expenses.expenses, [&](const auto& l) {
            const ExpenseModel* x = findById(l, e.id);
            return x && x->receiptUrl && x->receiptUrl->contains("1700000000003_fatura.png");
        }));
        const QString current = *findById(*owner->expenses.expenses.peek().value(), e.id)->receiptUrl;
        QCOMPARE(http("GET", wait(receipts->signedUrl(current))).body, pngBytes('c'));
        // The replaced file is gone.
        QVERIFY(!receiptExists(ReceiptStorageService::objectPathFromAddress(*e.receiptUrl)));

        // Removing the receipt without a new one.
        ExpenseModel now = *findById(*owner->expenses.expenses.peek().value(), e.id);
        // No new file is given, and the last argument asks for the receipt to be removed.
        QVERIFY(wait(owner->expenseActions.updateExpense(
            now, {120, "software", e.date, "Lisans", "Credit Card", projectId}, std::nullopt, true)));
        QVERIFY(waitList(owner->expenses.expenses, [&](const auto& l) {
            const ExpenseModel* x = findById(l, e.id);
            return x && !x->receiptUrl;
        }));
        QVERIFY(!receiptExists(ReceiptStorageService::objectPathFromAddress(current)));
    }

    // A PDF receipt is accepted alongside images. Deleting the expense also deletes its receipt.
    // The viewer's delete is refused first, so the file is still there when the owner deletes.
    void expenseDeletedWithItsReceipt() {
        auto receipts = owner->expenses.receipts.get();
        receipts->clock = [] { return qint64(1700000000004); };
        QVERIFY(wait(owner->expenseActions.createExpense(
            {10, "hardware", QDateTime::currentDateTime(), "Ekran", "Credit Card"},
            ReceiptFile{"ekran.pdf", std::nullopt, QByteArray("%PDF-1.4\n%%EOF\n")})));
        QVERIFY(waitList(watcher->expenses.expenses, [](const auto& l) {
            return findIf(l, [](const ExpenseModel& e) { return e.description == "Ekran"; });
        }));
        const ExpenseModel e = *findIf(*watcher->expenses.expenses.peek().value(),
                                       [](const ExpenseModel& x) { return x.description == "Ekran"; });
        QVERIFY(e.receiptUrl->endsWith("1700000000004_ekran.pdf"));
        QVERIFY(receiptExists(studio + "/1700000000004_ekran.pdf"));
        // A viewer may not delete it.
        QVERIFY(!wait(viewer->expenseActions.deleteExpense(e)));
        QCOMPARE(viewer->expenseActions.status.get().error, ExpenseActionController::kCannotDelete);

        QVERIFY(wait(owner->expenseActions.deleteExpense(e)));
        QVERIFY(waitList(watcher->expenses.expenses, [&](const auto& l) { return !findById(l, e.id); }));
        QVERIFY(!receiptExists(ReceiptStorageService::objectPathFromAddress(*e.receiptUrl)));
        // Deleting it again fails: no row changed.
        QVERIFY(!wait(owner->expenseActions.deleteExpense(e)));
    }

    // deleteReceipt is given a studio id along with the address. It removes the file only when the
    // address lies under that studio's folder. With any other id it answers false and the file
    // stays readable.
    void receiptsOutsideTheStudioAreNeverDeleted() {
        auto receipts = owner->expenses.receipts.get();
        receipts->clock = [] { return qint64(1700000000005); };
        const QString address =
            wait(receipts->uploadReceipt(pngBytes('d'), "kalsin.png", std::nullopt, studio));
        // An expense of another studio pointing at this file does not remove it.
        QVERIFY(
            !wait(receipts->deleteReceipt(address, QStringLiteral("00000000-0000-0000-0000-000000000000"))));
        QCOMPARE(http("GET", wait(receipts->signedUrl(address))).body, pngBytes('d'));
        QVERIFY(wait(receipts->deleteReceipt(address, studio)));
    }

    // Races two payroll runs for the same month. It then checks the idempotent repeat, a month
    // with one salary already entered by hand, and the viewer's refusal.
    void concurrentPayrollRuns() {
        QList<EmployeeModel> staff;
        for (int i = 0; i < 3; ++i) {
            EmployeeModel e;
            e.workspaceId = studio;
            e.fullName = QStringLiteral("Bordro %1").arg(i);
            e.roleTitle = "Geliştirici";
            e.baseSalary = 1000 * (i + 1);
            e.employerCost = 250;
            e.hireDate = QDateTime::currentDateTime();
            // Only Bordro 0 is tied to the project. The other two are studio overhead, and their
            // salary rows are expected without a project id.
            e.isStudioOverhead = i != 0;
            e.primaryProjectId = projectId;
            QVERIFY(wait(owner->employeeActions.createEmployee(e)));
        }
        // Each client runs payroll from its own list, so both lists must hold all three employees
        // first.
        QVERIFY(waitList(owner->employees.rawEmployees.list, [](const auto& l) { return l.size() == 3; }));
        QVERIFY(waitList(watcher->employees.rawEmployees.list, [](const auto& l) { return l.size() == 3; }));
        staff = *owner->employees.rawEmployees.list.peek().value();
        const QList<EmployeeModel> watcherStaff = *watcher->employees.rawEmployees.list.peek().value();
        const QDateTime date(QDate(2025, 1, 31), QTime(12, 0));
        // 31 January 2025 falls in the period whose key is '2025-01'. That key is the
        // payroll_period each salary row is stored and looked up by.
        const QString key = payroll::periodKey(payroll::periodOf(date.date()));
        QCOMPARE(key, "2025-01");

        // Two runs started together on two machines.
        auto first = owner->employeeActions.runMonthlyPayroll(staff, date, key, studio);
        auto second = watcher->employeeActions.runMonthlyPayroll(watcherStaff, date, key, studio);
        const int a = wait(std::move(first));
        const int b = wait(std::move(second));
        qInfo().noquote() << QStringLiteral("concurrent payroll runs answered %1 and %2").arg(a).arg(b);
        // Exactly one run may write all three rows. The other answers 0 if it found the month
        // already paid, or a negative number if the database refused it.
        QVERIFY2((a == 3 && b <= 0) || (b == 3 && a <= 0),
                 qPrintable(QStringLiteral("%1 / %2").arg(a).arg(b)));
        const QJsonArray paid =
            serviceSelect("expenses", "select=employee_id,amount,project_id,description,date&"
                                      "payroll_period=eq.2025-01&workspace_id=eq." +
                                          studio);
        // Only three rows may exist whichever run won, and all carry the run's date, 2025-01-31.
        QCOMPARE(paid.size(), 3);
        for (const QJsonValue& v : paid) {
            const QJsonObject row = v.toObject();
            QCOMPARE(row.value("date").toString(), "2025-01-31");
            QVERIFY(row.value("description").toString().startsWith("Maaş Bordrosu (2025-01) - Bordro "));
            if (row.value("description").toString().contains("Bordro 0")) {
                QCOMPARE(row.value("project_id").toString(), projectId);
                // Bordro 0 has a base salary of 1000 plus an employer cost of 250, which gives
                // 1250.
                QCOMPARE(row.value("amount").toDouble(), 1250.0);
            } else {
                QVERIFY(row.value("project_id").isNull());
            }
        }
        // The losing run, if the database refused it, reported the failure.
        if (a < 0) QVERIFY(owner->employeeActions.status.get().isFailed());
        if (b < 0) QVERIFY(watcher->employeeActions.status.get().isFailed());

        // A repeat run answers 0 and writes nothing.
        QCOMPARE(wait(owner->employeeActions.runMonthlyPayroll(staff, date, key, studio)), 0);
        QVERIFY(!owner->employeeActions.status.get().isFailed());
        QCOMPARE(
            serviceSelect("expenses", "select=id&payroll_period=eq.2025-01&workspace_id=eq." + studio).size(),
            3);

        // One employee already has a salary expense for February (entered by hand with
        // the period key): the run pays the other two.
        ExpenseModel manual =
            payroll::expenseFor(staff[1], studio, "2025-02", QDateTime(QDate(2025, 2, 3), QTime(9, 0)));
        // The row is built with the same helper and period key as a payroll row. Only the
        // description and amount differ, so the run should treat staff[1] as already paid for
        // February.
        manual.description = "Elle girilen maaş";
        manual.amount = 900;
        wait(owner->expenses.repository.get()->createExpense(manual));
        // Only the two employees without a February salary row are paid. The period then holds
        // three rows: the one entered by hand plus two.
        QCOMPARE(wait(owner->employeeActions.runMonthlyPayroll(
                     staff, QDateTime(QDate(2025, 2, 28), QTime(9, 0)), "2025-02", studio)),
                 2);
        QCOMPARE(
            serviceSelect("expenses", "select=id&payroll_period=eq.2025-02&workspace_id=eq." + studio).size(),
            3);
        // A viewer may not run it.
        QCOMPARE(wait(viewer->employeeActions.runMonthlyPayroll(staff, date, "2025-03", studio)), -1);
        // The controller answers -1 with its fixed message, and the role check stops the run
        // before anything is written for March.
        QCOMPARE(viewer->employeeActions.status.get().error, EmployeeActionController::kCannotRunPayroll);
    }
};

QTEST_MAIN(TstRecordsBackend)
#include "tst_records_backend.moc"
