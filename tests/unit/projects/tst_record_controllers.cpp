/*
 * Checks the record action controllers' permission gates and the studio-scoped record lists. A
 * Records bundle holds no backend client, so any action that clears its rights and studio checks
 * stops at the missing client and stores kPasses as its error. The rights table pairs a role and
 * optional stored permissions with an operation and the expected error. noStudio and
 * payrollOnlyForTheCurrentStudio cover a missing or mismatched studio. Other slots push rows
 * straight through each list's stream signal to check reconversion, failure recovery,
 * de-duplication, project-name joins and filter resets. The last slot installs a fake transport to
 * see whether an uploaded receipt is deleted after a failed expense write.
 */
#include "features/employees/presentation/employee_action_controller.h"
#include "features/expenses/presentation/expense_action_controller.h"
#include "features/projects/presentation/project_action_controller.h"
#include "features/revenues/presentation/revenue_action_controller.h"
#include "features/subscriptions/presentation/subscription_action_controller.h"

#include <nv_test/fake_transport.h>
#include <nv_test/wait.h>

#include "nv/backend/session_store.h"
#include "nv/backend/supabase_client.h"

#include <QJsonDocument>
#include <QTest>

using namespace nv;
using nv_test::wait;

namespace {

// This is the expected error for every action that passes its checks: Records leaves the client
// unset, so reaching the backend yields this message instead of success.
const QString kPasses = QStringLiteral("The backend is not available.");

// The record features of one studio without a backend client: every check that
// passes ends at the missing client, so the stored error tells which way it went.
struct Records {
    // This starts with no client. Every feature state shares this one Value, so a test can set a
    // client later, as receiptOfAFailedWrite does, and all features see it.
    state::Value<std::shared_ptr<backend::SupabaseClient>> client;
    // This is the studio id the lists are scoped to; listsWithoutAStudio and
    // projectFilterFollowsTheStudio change it to drive their checks.
    state::Value<QString> studioId{QStringLiteral("w1")};
    // This is the workspace the controllers check rights against. It stays empty until a test sets
    // it, which is exactly the noStudio case.
    state::Value<std::optional<WorkspaceModel>> current;
    // Projects is declared before the other states because they take it to join project names, and
    // members are initialized in declaration order; moving it lower would hand them an
    // unconstructed object.
    ProjectsState projects{client, studioId};
    RevenuesState revenues{client, studioId, projects};
    ExpensesState expenses{client, studioId, projects};
    SubscriptionsState subscriptions{client, studioId, projects};
    // Employees also takes the expense repository, so this member must stay after expenses.
    EmployeesState employees{client, studioId, projects, expenses.repository};
    // The project controller takes the repository directly, while the other controllers take their
    // whole feature state.
    ProjectActionController projectActions{current, projects.repository};
    RevenueActionController revenueActions{current, revenues};
    ExpenseActionController expenseActions{current, expenses};
    SubscriptionActionController subscriptionActions{current, subscriptions};
    EmployeeActionController employeeActions{current, employees};

    // Runs one operation by name; answers the stored error ("" on success).
    QString run(const QString& op) {
        // Only the matching branch sets this. The final branch calls qFatal and never returns, so
        // c is non-null by the time its status is read.
        state::ActionController* c = nullptr;
        bool ok = true;
        int count = 0;
        // These records carry only an id, which is enough for the update and delete paths to name
        // their target.
        RevenueModel revenue;
        revenue.id = "r1";
        ExpenseModel expense;
        expense.id = "e1";
        SubscriptionModel subscription;
        subscription.id = "s1";
        // Each branch uses the comma operator to store the boolean answer from wait and to
        // remember which controller's status to read afterwards.
        if (op == u"project.create") ok = wait(projectActions.createProject({})), c = &projectActions;
        else if (op == u"project.update") ok = wait(projectActions.updateProject({})), c = &projectActions;
        else if (op == u"project.delete") ok = wait(projectActions.deleteProject("p1")), c = &projectActions;
        else if (op == u"revenue.create")
            ok = wait(revenueActions.createRevenue(10, QDateTime::currentDateTime(), std::nullopt, "steam")),
            c = &revenueActions;
        else if (op == u"revenue.update")
            ok = wait(revenueActions.updateRevenue(revenue, 10, QDateTime::currentDateTime(), std::nullopt,
                                                   "steam")),
            c = &revenueActions;
        else if (op == u"revenue.delete")
            ok = wait(revenueActions.deleteRevenue(revenue)), c = &revenueActions;
        else if (op == u"expense.create") ok = wait(expenseActions.createExpense({})), c = &expenseActions;
        else if (op == u"expense.update")
            ok = wait(expenseActions.updateExpense(expense, {})), c = &expenseActions;
        else if (op == u"expense.delete")
            ok = wait(expenseActions.deleteExpense(expense)), c = &expenseActions;
        else if (op == u"subscription.create")
            ok = wait(subscriptionActions.createSubscription({})), c = &subscriptionActions;
        else if (op == u"subscription.update")
            ok = wait(subscriptionActions.updateSubscription(subscription, {})), c = &subscriptionActions;
        else if (op == u"subscription.delete")
            ok = wait(subscriptionActions.deleteSubscription(subscription)), c = &subscriptionActions;
        else if (op == u"employee.create")
            ok = wait(employeeActions.createEmployee({})), c = &employeeActions;
        else if (op == u"employee.update")
            ok = wait(employeeActions.updateEmployee({})), c = &employeeActions;
        else if (op == u"employee.delete")
            ok = wait(employeeActions.deleteEmployee("m1")), c = &employeeActions;
        else if (op == u"payroll.run") {
            // Payroll answers a count instead of a bool.
            count =
                wait(employeeActions.runMonthlyPayroll({}, QDateTime::currentDateTime(), "2025-03", "w1"));
            // A negative count signals failure, so ok is derived from the sign of the count.
            ok = count >= 0;
            c = &employeeActions;
        } else qFatal("unknown operation %s", qPrintable(op));
        // Status is read after wait returns, so it reflects the finished operation.
        const state::ActionStatus s = c->status.get();
        // The answer and the stored status always agree.
        if (ok != !s.isFailed()) qFatal("answer and status disagree for %s", qPrintable(op));
        // Success maps to an empty string. No shown row expects one, since every row either fails
        // a check or reaches the missing client.
        return s.isFailed() ? s.error : QString();
    }
};

// Builds the current workspace with id w1 from a backend-style row. Permissions come with single
// quotes and are switched to double quotes before JSON parsing. An empty string leaves the
// permissions key out so the role's defaults apply, while '{}' stores an empty object.
WorkspaceModel studio(const QString& role, const QString& permissions) {
    QJsonObject row{{"id", "w1"}, {"studio_name", "Pixel"}, {"role", role}};
    if (!permissions.isEmpty())
        row.insert("permissions",
                   QJsonDocument::fromJson(QString(permissions).replace('\'', '"').toUtf8()).object());
    return WorkspaceModel::fromMap(row);
}

} // namespace

class TstRecordControllers : public QObject {
    Q_OBJECT
private slots:
    void rights_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("permissions"); // empty: the role's defaults
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("error");
        const auto row = [](const char* name, const char* role, const char* perms, const char* op,
                            const QString& error) {
            QTest::newRow(name) << QString(role) << QString(perms) << QString(op) << error;
        };
        // This is a short alias so the create-project rows fit on one line.
        const QString noCreate = ProjectActionController::kCannotCreate;
        // Projects: their own three rights; the owner passes everything.
        row("owner creates project", "owner", "{'create_project':false}", "project.create", kPasses);
        row("member creates project", "member", "", "project.create", kPasses);
        row("viewer creates project", "viewer", "", "project.create", noCreate);
        row("member edits project", "member", "", "project.update", kPasses);
        row("viewer edits project", "viewer", "", "project.update", ProjectActionController::kCannotEdit);
        // By default a member cannot delete a project; the stored-right row below lets the same
        // member through.
        row("member deletes project", "member", "", "project.delete", ProjectActionController::kCannotDelete);
        row("partner deletes project", "partner", "", "project.delete", kPasses);
        row("stored delete right", "member", "{'delete_project':true}", "project.delete", kPasses);
        // Revenues: add_revenue to record and edit; deleting only for "owner"/"partner" exactly.
        row("member records revenue", "member", "", "revenue.create", RevenueActionController::kCannotRecord);
        row("accountant records revenue", "member", "{'add_revenue':true}", "revenue.create", kPasses);
        row("member edits revenue", "member", "", "revenue.update", RevenueActionController::kCannotEdit);
        // Even add_revenue plus delete_expense is refused, because revenue deletion looks at the
        // role alone.
        row("accountant deletes revenue", "member", "{'add_revenue':true,'delete_expense':true}",
            "revenue.delete", RevenueActionController::kCannotDelete);
        // Role comparison is case-sensitive: "Partner" is refused, while "partner" on the next row
        // passes.
        row("Partner deletes revenue", "Partner", "", "revenue.delete",
            RevenueActionController::kCannotDelete);
        row("partner deletes revenue", "partner", "", "revenue.delete", kPasses);
        // Expenses: add_expense to add and edit, delete_expense to delete.
        row("member adds expense", "member", "", "expense.create", kPasses);
        row("viewer adds expense", "viewer", "", "expense.create", ExpenseActionController::kCannotAdd);
        row("viewer edits expense", "viewer", "", "expense.update", ExpenseActionController::kCannotEdit);
        row("member deletes expense", "member", "", "expense.delete", ExpenseActionController::kCannotDelete);
        // delete_expense alone is enough for a member to delete an expense.
        row("accountant deletes expense", "member", "{'delete_expense':true}", "expense.delete", kPasses);
        // Subscriptions: the expense rights; deleting also for "owner"/"partner".
        row("member adds subscription", "member", "", "subscription.create", kPasses);
        row("viewer adds subscription", "viewer", "", "subscription.create",
            SubscriptionActionController::kCannotManage);
        row("viewer edits subscription", "viewer", "", "subscription.update",
            SubscriptionActionController::kCannotEdit);
        row("member deletes subscription", "member", "", "subscription.delete",
            SubscriptionActionController::kCannotDelete);
        // A partner passes with delete_expense false, since the role grants subscription deletion
        // on its own.
        row("partner without delete right", "partner", "{'delete_expense':false}", "subscription.delete",
            kPasses);
        row("accountant deletes subscription", "member", "{'delete_expense':true}", "subscription.delete",
            kPasses);
        // Employees and payroll: canManage.
        row("member adds employee", "member", "", "employee.create",
            EmployeeActionController::kCannotManageEmployees);
        row("member edits employee", "member", "", "employee.update",
            EmployeeActionController::kCannotManageEmployees);
        row("member deletes employee", "member", "", "employee.delete",
            EmployeeActionController::kCannotManageEmployees);
        row("manager adds employee", "member", "{'manage_team':true}", "employee.create", kPasses);
        // An owner with an empty stored permissions object still passes employee management.
        row("owner deletes employee", "owner", "{}", "employee.delete", kPasses);
        row("member runs payroll", "member", "", "payroll.run", EmployeeActionController::kCannotRunPayroll);
        row("partner runs payroll", "partner", "", "payroll.run", kPasses);
    }
    // Each row builds a fresh Records, so no state or status carries over between rows.
    void rights() {
        QFETCH(QString, role);
        QFETCH(QString, permissions);
        QFETCH(QString, operation);
        QFETCH(QString, error);
        Records r;
        r.current.set(studio(role, permissions));
        QCOMPARE(r.run(operation), error);
    }

    void noStudio_data() {
        QTest::addColumn<QString>("operation");
        for (const char* op :
             {"project.create", "project.update", "project.delete", "revenue.create", "revenue.update",
              "revenue.delete", "expense.create", "expense.update", "expense.delete", "subscription.create",
              "subscription.update", "subscription.delete", "employee.create", "employee.update",
              "employee.delete", "payroll.run"})
            QTest::newRow(op) << QString(op);
    }
    // The current workspace is never set, so every operation must fail with the no-workspace error
    // before any rights check.
    void noStudio() {
        QFETCH(QString, operation);
        Records r;
        QCOMPARE(r.run(operation), kNoActiveWorkspaceSelected);
    }

    // The owner passes the rights check, but the studio id passed to payroll (w2) differs from the
    // current one (w1). Payroll therefore refuses with the no-workspace error and answers -1.
    void payrollOnlyForTheCurrentStudio() {
        Records r;
        r.current.set(studio("owner", {}));
        const int n =
            wait(r.employeeActions.runMonthlyPayroll({}, QDateTime::currentDateTime(), "2025-03", "w2"));
        QCOMPARE(n, -1);
        QCOMPARE(r.employeeActions.status.get().error, kNoActiveWorkspaceSelected);
    }

    void listsWithoutAStudio() {
        // Projects answer an empty list at once; the other lists stay loading.
        Records r;
        // Clearing the id leaves every list without a studio.
        r.studioId.set(QString());
        // Projects report data, not loading, so screens listing projects get an empty list at
        // once.
        QVERIFY(r.projects.projects.list.get().hasData());
        QVERIFY(r.projects.projects.list.get().value()->isEmpty());
        QVERIFY(r.revenues.rawRevenues.list.get().isLoading());
        QVERIFY(r.expenses.rawExpenses.list.get().isLoading());
        QVERIFY(r.subscriptions.rawSubscriptions.list.get().isLoading());
        QVERIFY(r.employees.rawEmployees.list.get().isLoading());
        // Derived views over a still-loading list come out empty, and the employee summary equals
        // default-constructed stats.
        QVERIFY(r.expenses.filteredExpenses.get().isEmpty());
        QCOMPARE(r.employees.summary.get(), EmployeeSummaryStats{});
    }

    // A studio change clears only the filters that hold a project id or a project marker
    // (__general__, __overhead__). The source, category, search, cycle and department filters
    // survive it.
    void projectFilterFollowsTheStudio() {
        Records r;
        r.revenues.projectFilter.set(QStringLiteral("p1"));
        r.revenues.sourceFilter.set(QStringLiteral("steam"));
        r.expenses.projectFilter.set(QStringLiteral("__general__"));
        r.expenses.categoryFilter.set(QStringLiteral("software"));
        r.expenses.searchQuery.set(QStringLiteral("unity"));
        r.subscriptions.allocationFilter.set(QStringLiteral("__overhead__"));
        r.subscriptions.cycleFilter.set(QStringLiteral("yearly"));
        r.employees.departmentFilter.set(QStringLiteral("Art"));
        r.studioId.set(QStringLiteral("w2"));
        // An empty optional means no project filter.
        QVERIFY(!r.revenues.projectFilter.get());
        QVERIFY(!r.expenses.projectFilter.get());
        QVERIFY(!r.subscriptions.allocationFilter.get());
        QCOMPARE(r.revenues.sourceFilter.get(), "steam");
        QCOMPARE(r.expenses.categoryFilter.get(), "software");
        QCOMPARE(r.expenses.searchQuery.get(), "unity");
        QCOMPARE(r.subscriptions.cycleFilter.get(), "yearly");
        QCOMPARE(r.employees.departmentFilter.get(), "Art");
    }

    void unchangedRowsKeepTheirRecords() {
        state::Value<std::shared_ptr<backend::SupabaseClient>> client;
        state::Value<QString> id{QStringLiteral("w1")};
        int conversions = 0;
        // This list is built on its own with the projects stream shape. emptyWithoutStudio makes a
        // cleared id give an empty list instead of a loading one.
        StudioRecordList<ProjectModel> list(ProjectsState::kStreamShape, client, id,
                                            [&](const QJsonObject& row) {
                                                ++conversions;
                                                return ProjectModel::fromMap(row);
                                            },
                                            {.emptyWithoutStudio = true});
        const auto row = [](const char* pid, const char* name) {
            return QJsonObject{{"id", pid}, {"workspace_id", "w1"}, {"name", name}};
        };
        emit list.stream.rowsChanged({row("a", "A"), row("b", "B"), row("c", "C")});
        // The first event converts each of its three rows.
        QCOMPARE(conversions, 3);
        emit list.stream.rowsChanged({row("a", "A"), row("b", "B2"), row("c", "C"), row("d", "D")});
        // Here a and c are unchanged and keep their records, b changed and d is new, so
        // conversions go from 3 to 3 + 2 = 5.
        QCOMPARE(conversions, 5);
        // Index 1 holds the reconverted b, so the list order follows the event's row order.
        QCOMPARE(list.list.get().value()->at(1).name, "B2");
        QCOMPARE(list.list.get().value()->size(), 4);
        // A row that cannot be read fails the list; the next good event restores it.
        emit list.stream.rowsChanged({row("a", "A"), QJsonObject{{"id", "x"}}});
        // The second row has only an id, so reading it fails for lack of workspace_id and the
        // whole list turns into an error.
        QVERIFY(list.list.get().hasError());
        // The error message names the missing field.
        QVERIFY(list.list.get().errorMessage().contains("workspace_id"));
        // The next good event replaces the list outright, without merging the failed one, so the
        // size is 1.
        emit list.stream.rowsChanged({row("a", "A")});
        QCOMPARE(list.list.get().value()->size(), 1);
        // Another studio starts afresh.
        id.set(QString());
        // Back to a cleared id, the list is empty again, not loading.
        QVERIFY(list.list.get().value()->isEmpty());
    }

    // The two identical r1 rows collapse to one. r2 names p9, which no project row provides, so it
    // has no project name. The summary counts the de-duplicated list, giving 2.
    void duplicateIdsAndProjectNames() {
        Records r;
        const auto revenue = [](const char* rid, const char* project) {
            return QJsonObject{{"id", rid},         {"workspace_id", "w1"},
                               {"amount", 10},      {"date", "2025-03-07"},
                               {"source", "steam"}, {"project_id", project}};
        };
        emit r.projects.projects.stream.rowsChanged(
            {QJsonObject{{"id", "p1"}, {"workspace_id", "w1"}, {"name", "Star Forge"}}});
        emit r.revenues.rawRevenues.stream.rowsChanged(
            {revenue("r1", "p1"), revenue("r1", "p1"), revenue("r2", "p9")});
        const auto list = *r.revenues.revenues.get().value();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].projectName, "Star Forge");
        QVERIFY(!list[1].projectName);
        QCOMPARE(r.revenues.summary.get().count, 2);
        // Renaming the project renames it on the revenues at once.
        emit r.projects.projects.stream.rowsChanged(
            {QJsonObject{{"id", "p1"}, {"workspace_id", "w1"}, {"name", "Star Forge II"}}});
        // Project names are joined when the list is read, so a project event alone updates the
        // revenue without a new revenue event.
        QCOMPARE(r.revenues.revenues.get().value()->at(0).projectName, "Star Forge II");
        // Filters apply to the named list.
        r.revenues.searchQuery.set("forge ii");
        // The search matches the renamed project case-insensitively, so only r1 remains; r2 has no
        // project name.
        QCOMPARE(r.revenues.filteredRevenues.get().size(), 1);
    }

    // The receipt uploaded with an expense whose row write fails: after a refusal it is
    // unreferenced and removed; after a time-out the row may have been stored pointing at
    // it, so it is kept (an unreferenced file costs less than a row without its file).
    void receiptOfAFailedWrite_data() {
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("update");
        QTest::newRow("new expense refused") << false << false;
        QTest::newRow("new expense timed out") << true << false;
        QTest::newRow("edit refused") << false << true;
        QTest::newRow("edit timed out") << true << true;
    }

    void receiptOfAFailedWrite() {
        QFETCH(bool, timedOut);
        QFETCH(bool, update);
        using namespace nv::backend;
        // Every non-GET write to the expenses table fails, either by throwing a timeout or by
        // answering a 400 check violation. Receipt uploads succeed, and every other request
        // answers an empty array.
        auto transport = std::make_shared<test::FakeTransport>([timedOut](const HttpRequest& r) {
            const QString path = r.url.path();
            if (path.startsWith(QStringLiteral("/rest/v1/expenses")) && r.method != "GET") {
                if (timedOut)
                    throw BackendError(ErrorKind::Timeout, Service::Rest,
                                       QStringLiteral("TimeoutException: no answer (network error)"));
                return test::json(400, R"({"code":"23514","message":"new row violates check"})");
            }
            if (path.startsWith(QStringLiteral("/storage/v1/object/receipts/")) && r.method == "POST")
                return test::json(200, R"({"Key":"receipts/w1/x.png"})");
            return test::json(200, "[]");
        });
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        Records r;
        // Setting the client after Records is built works because every state reads the shared
        // client Value.
        r.client.set(
            std::make_shared<SupabaseClient>(QUrl(QStringLiteral("http://127.0.0.1:9")), "anon-key", o));
        // The owner role clears the rights checks, so the write really reaches the transport.
        r.current.set(studio("owner", ""));
        const ExpenseInput input{10, "software", QDateTime::currentDateTime(), "Lisans", "Credit Card",
                                 {}, {}};
        const ReceiptFile file{QStringLiteral("fatura.png"), std::nullopt, QByteArray("png")};
        ExpenseModel existing;
        existing.id = "e1";
        // The existing expense belongs to w1, so the update passes the studio check.
        existing.workspaceId = "w1";
        const bool ok = update ? wait(r.expenseActions.updateExpense(existing, input, file))
                               : wait(r.expenseActions.createExpense(input, file));
        // Both refusal and time-out fail the action.
        QVERIFY(!ok);
        // Each row makes exactly one upload, so the count below concerns that file only.
        QCOMPARE(transport->countPath("/storage/v1/object/receipts/w1/"), 1); // the upload
        int removals = 0;
        for (const HttpRequest& req : transport->requests)
            if (req.method == "DELETE" && req.url.path().startsWith(QStringLiteral("/storage/v1/object/")))
                ++removals;
        // A refusal removes the uploaded file once; a time-out removes nothing.
        QCOMPARE(removals, timedOut ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TstRecordControllers)
#include "tst_record_controllers.moc"
