// Record features benchmark. Each mode prints one JSON line per measure with the samples'
// median and p99 (nearest rank).
//
//   nv_records_bench apply ROUNDS   in process, no network: a studio of 50,000 expenses,
//                                   2,000 revenues, 50 projects, 40 subscriptions and 200
//                                   employees; the first full expense list turned into
//                                   screen-ready records (records, project names, filtered
//                                   list, summary), then single changes applied to the
//                                   held list (RowSet apply + the same chain)
//   nv_records_bench load ROUNDS    against the local backend: that studio seeded, then
//                                   from the current studio's id to every list on screen
//   nv_records_bench payroll RUNS   against the local backend: the payroll run for 500
//                                   active employees (one check query, one batch insert)
//
// The backend modes read NV_BACKEND_ENV (SUPABASE_URL, SUPABASE_ANON_KEY and, for
// seeding only, SUPABASE_SERVICE_ROLE_KEY).
#include "core/config/env_store.h"
#include "features/employees/presentation/employee_action_controller.h"
#include "features/expenses/presentation/expenses_state.h"
#include "features/revenues/presentation/revenues_state.h"
#include "features/subscriptions/presentation/subscriptions_state.h"
#include "features/workspace/presentation/workspace_state.h"

#include <nv/backend/supabase_client.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace nv;
using Clock = std::chrono::steady_clock;

namespace {

// Sizes of the seeded studio; the apply and load modes compare list sizes against these, so
// changing one changes what counts as a complete list.
constexpr int kExpenses = 50000, kRevenues = 2000, kProjects = 50, kSubscriptions = 40, kEmployees = 200;
constexpr int kPayrollEmployees = 500;
// Shared by seedOwner, which creates each account with it, and by Session, which signs in with it.
const QString kPassword = QStringLiteral("Bench-Passw0rd!");

// Elapsed time in milliseconds as a double, taken from the monotonic steady clock so that clock
// adjustments do not skew samples.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts its own copy of the samples and prints one JSON line, flushed at once so that a later
// qFatal cannot swallow it. Percentiles use nearest rank: the index is ceil(p·n)−1, clamped to the
// last sample. With 5 samples the median is the third (ceil(2.5)−1 = 2) and p99 is the fifth
// (ceil(4.95)−1 = 4).
void report(const char* measure, std::vector<double> samples, const char* unit = "ms") {
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double p) {
        const size_t i = size_t(std::ceil(p * double(samples.size()))) - 1;
        return samples[std::min(i, samples.size() - 1)];
    };
    std::printf("{\"measure\":\"%s\",\"unit\":\"%s\",\"n\":%zu,\"median\":%.4f,\"p99\":%.4f}\n", measure,
                unit, samples.size(), rank(0.5), rank(0.99));
    std::fflush(stdout);
}

// Builds a UUID-shaped id from a kind and an index, zero-padded to 8 and 12 digits: uuid(9, 7)
// gives 00000009-0000-4000-8000-000000000007. The kind keeps ids of different tables apart (1
// expenses, 2 revenues, 3 subscriptions, 4 employees, 9 projects). The same (kind, i) always gives
// the same id, which lets rows refer to projects by index.
QString uuid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(kind, 8, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

// Rows as the stream holds them (numbers already converted from the change payload).
QJsonObject expenseRow(const QString& studio, int i) {
    // Every field is a pure function of i, so expenseRow(studio, i) rebuilt later gives the same
    // row; runApply relies on that to update and delete rows by index. amount is (i·37 mod
    // 500000)/100, so i=3 gives 1.11. Dates cycle through 2,000 days from 2020-01-01. Each i
    // divisible by 3 has a null project_id; the rest point at project i mod 50.
    QJsonObject r{{"id", uuid(1, i)},
                  {"workspace_id", studio},
                  {"amount", double((i * 37) % 500000) / 100},
                  {"date", QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate)},
                  {"category", QStringList{"software", "hardware", "marketing", "salaries", "other"}[i % 5]},
                  {"description", QStringLiteral("Bench expense %1 for the quarterly figures").arg(i)},
                  {"payment_method", QStringList{"Credit Card", "Bank Transfer", "PayPal"}[i % 3]},
                  {"project_id", i % 3 ? QJsonValue(uuid(9, i % kProjects)) : QJsonValue(QJsonValue::Null)},
                  {"employee_id", QJsonValue(QJsonValue::Null)},
                  {"payroll_period", QJsonValue(QJsonValue::Null)},
                  {"receipt_url", QJsonValue(QJsonValue::Null)},
                  {"created_at", QStringLiteral("2025-06-01T10:00:00.123456+00:00")}};
    return r;
}
// Project i gets id uuid(9, i), the same id the other generators use for their project references.
QJsonObject projectRow(const QString& studio, int i) {
    return {{"id", uuid(9, i)},
            {"workspace_id", studio},
            {"name", QStringLiteral("Project %1").arg(i)},
            {"platforms", QJsonArray{"PC", "Steam Deck"}},
            {"status", "In Development"},
            {"budget", 25000.0 + i},
            {"target_release_date", "2026-03-05"},
            {"created_at", "2025-01-01T00:00:00+00:00"}};
}
// Odd rows are steam revenue tied to project i mod 50; even rows are grants with no project.
QJsonObject revenueRow(const QString& studio, int i) {
    return {{"id", uuid(2, i)},
            {"workspace_id", studio},
            {"amount", 100.0 + i},
            {"date", QDate(2021, 1, 1).addDays(i % 1500).toString(Qt::ISODate)},
            {"source", i % 2 ? "steam" : "grants"},
            {"project_id", i % 2 ? QJsonValue(uuid(9, i % kProjects)) : QJsonValue(QJsonValue::Null)},
            {"created_at", "2025-06-01T10:00:00+00:00"}};
}
// Every fourth subscription (i divisible by 4) is yearly, the rest monthly; odd ones are shared
// with one project, even ones with none.
QJsonObject subscriptionRow(const QString& studio, int i) {
    return {{"id", uuid(3, i)},
            {"workspace_id", studio},
            {"name", QStringLiteral("Tool %1").arg(i)},
            {"amount", 20.0 + i},
            {"billing_cycle", i % 4 ? "monthly" : "yearly"},
            {"start_date", "2024-01-15"},
            {"shared_across_projects", i % 2 ? QJsonArray{uuid(9, i % kProjects)} : QJsonArray{}},
            {"created_at", "2025-06-01T10:00:00+00:00"}};
}
// Even-numbered employees are studio overhead; every one is active, paid on day 1, with an empty
// allocation list.
QJsonObject employeeRow(const QString& studio, int i) {
    return {{"id", uuid(4, i)},
            {"workspace_id", studio},
            {"full_name", QStringLiteral("Çalışan %1").arg(i, 4, 10, QLatin1Char('0'))},
            {"role_title", "Geliştirici"},
            {"department", "Engineering"},
            {"employment_type", "full_time"},
            {"base_salary", 3000.0 + i},
            {"employer_cost", 750.0},
            {"currency_code", "EUR"},
            {"primary_project_id", uuid(9, i % kProjects)},
            {"is_studio_overhead", i % 2 == 0},
            {"project_allocations", QJsonArray{}},
            {"hire_date", "2024-05-01"},
            {"status", "active"},
            {"payment_day", 1},
            {"payment_method", "Bank Transfer"},
            {"created_at", "2025-06-01T10:00:00+00:00"}};
}

// Builds n rows from make(studio, 0) through make(studio, n−1), so row i of the list is row i of
// the generator.
template <typename Make>
QList<QJsonObject> rowsOf(int n, const QString& studio, Make make) {
    QList<QJsonObject> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.append(make(studio, i));
    return out;
}

// --- apply: in process ------------------------------------------------------------------

void runApply(int rounds) {
    // No backend is involved here, so this id only has to match across the rows and the stream
    // filter.
    const QString studio = QStringLiteral("00000000-0000-4000-8000-00000000beef");
    // All rows are built once, outside the timed part, and reused by every round.
    const auto projects = rowsOf(kProjects, studio, projectRow);
    const auto expenses = rowsOf(kExpenses, studio, expenseRow);
    const auto revenues = rowsOf(kRevenues, studio, revenueRow);
    const auto subscriptions = rowsOf(kSubscriptions, studio, subscriptionRow);
    const auto employees = rowsOf(kEmployees, studio, employeeRow);

    std::vector<double> firstList, firstAll;
    for (int r = 0; r < rounds; ++r) {
        // The client value stays empty: apply mode feeds rows straight into the streams and never
        // reaches a backend.
        state::Value<std::shared_ptr<backend::SupabaseClient>> client;
        state::Value<QString> id{studio};
        // The states are rebuilt each round, so each round times a cold first list rather than an
        // update to an earlier one.
        ProjectsState p(client, id);
        ExpensesState x(client, id, p);
        RevenuesState rv(client, id, p);
        SubscriptionsState s(client, id, p);
        EmployeesState e(client, id, p, x.repository);
        // Projects arrive first and untimed, so project names are ready when the expense chain
        // looks them up.
        emit p.projects.stream.rowsChanged(projects);
        auto t0 = Clock::now();
        emit x.rawExpenses.stream.rowsChanged(expenses);
        firstList.push_back(msSince(t0));
        // This is checked right after the emit, so the whole chain down to the filtered list must
        // run inside the emit for the measure to mean anything.
        if (x.filteredExpenses.get().size() != kExpenses) qFatal("expense list incomplete");
        t0 = Clock::now();
        // This measure covers revenues, subscriptions and employees only; projects were already
        // loaded before t0.
        emit rv.rawRevenues.stream.rowsChanged(revenues);
        emit s.rawSubscriptions.stream.rowsChanged(subscriptions);
        emit e.rawEmployees.stream.rowsChanged(employees);
        firstAll.push_back(msSince(t0));
    }
    report("first full list of 50,000 expenses into screen-ready records", firstList);
    report("the other four lists (2,000 revenues, 40 subscriptions, 200 employees)", firstAll);

    // Single changes on the held list, as the stream applies them.
    state::Value<std::shared_ptr<backend::SupabaseClient>> client;
    // One long-lived set of states serves the change measures; it is fed once with the full list
    // held by a RowSet.
    state::Value<QString> id{studio};
    ProjectsState p(client, id);
    ExpensesState x(client, id, p);
    emit p.projects.stream.rowsChanged(projects);
    // The held rows are ordered by date, newest first, and filtered on workspace_id equal to the
    // studio, so every generated row belongs to the set.
    backend::StreamSpec stream;
    stream.orderColumn = QStringLiteral("date");
    stream.ascending = false;
    stream.filterColumn = QStringLiteral("workspace_id");
    stream.filterValue = studio;
    backend::RowSet held(stream);
    // reset seeds the held set with all 50,000 rows before any change is applied.
    held.reset(expenses);
    emit x.rawExpenses.stream.rowsChanged(held.rows());
    std::vector<double> change;
    // A hundred change events per round, cycling insert, update, delete.
    const int events = rounds * 100;
    for (int i = 0; i < events; ++i) {
        QJsonObject row;
        backend::ChangeType type;
        // The three cases keep the held size steady. When i is divisible by 3, row 50,000+i is
        // inserted; two events later, row 50,000+i−2, the same row, is deleted. After each triple
        // the list is back to 50,000. For example, row 50,000 is inserted at event 0 and removed
        // at event 2.
        if (i % 3 == 0) {
            type = backend::ChangeType::Insert;
            row = expenseRow(studio, kExpenses + i);
        } else if (i % 3 == 1) {
            type = backend::ChangeType::Update;
            // Updates an existing row picked by i·7919 mod 50,000 (i=1 gives row 7919, i=4 gives
            // row 31676). It gets a new amount and a 2024 date, so the row moves within the date
            // order; i=1 sets 2024-01-02.
            row = expenseRow(studio, (i * 7919) % kExpenses);
            row.insert("amount", 1.0 + i);
            row.insert("date", QDate(2024, 1, 1).addDays(i % 300).toString(Qt::ISODate));
        } else {
            type = backend::ChangeType::Delete;
            row = expenseRow(studio, kExpenses + i - 2);
        }
        const auto t0 = Clock::now();
        // The new list goes down the chain only when apply reports a change; each sample covers
        // apply plus the chain.
        if (held.apply(type, row, row)) emit x.rawExpenses.stream.rowsChanged(held.rows());
        change.push_back(msSince(t0));
    }
    // After all events the summary must count exactly the rows the set holds; otherwise the chain
    // missed a change.
    if (x.summary.get().count != held.size()) qFatal("summary out of step");
    report("one change applied to 50,000 held expenses, to screen-ready records", change);
}

// --- backend modes ----------------------------------------------------------------------

QHash<QString, QString> g_env;

// status is 0 when no HTTP status was received, so the callers' 2xx checks treat that as a
// failure.
struct Reply {
    int status = 0;
    QByteArray body;
};
// Sends one request and blocks in a nested event loop until it finishes, so the seeding code reads
// as straight-line calls. The network manager is static and shared by every call. The transfer
// timeout of 600,000 ms (ten minutes) leaves room for the large seeding batches. The reply is read
// before deleteLater, which frees it once control returns to an event loop.
Reply http(const QByteArray& method, const QUrl& url, const QByteArray& body,
           const QList<QPair<QByteArray, QByteArray>>& headers) {
    static QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setTransferTimeout(600000);
    for (const auto& h : headers) req.setRawHeader(h.first, h.second);
    QNetworkReply* r = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
    r->deleteLater();
    return out;
}
// Uses the service role key both as apikey and as bearer token; Prefer return=minimal asks the
// REST service to answer writes without sending the rows back.
QList<QPair<QByteArray, QByteArray>> serviceHeaders() {
    const QByteArray key = g_env.value("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    return {{"apikey", key},
            {"Authorization", "Bearer " + key},
            {"Content-Type", "application/json"},
            {"Prefer", "return=minimal"}};
}
// Posts rows in chunks of 2,000, so the 50,000 expenses take 25 requests and each other table one.
// created_at is stripped from every row before sending. Any status outside 2xx, including 0 for no
// response, aborts the run and prints the response body.
void serviceInsert(const QString& table, const QList<QJsonObject>& rows) {
    for (qsizetype at = 0; at < rows.size(); at += 2000) {
        QJsonArray chunk;
        for (qsizetype i = at; i < std::min(rows.size(), at + 2000); ++i) {
            QJsonObject r = rows[i];
            r.remove("created_at");
            chunk.append(r);
        }
        const Reply r = http("POST", QUrl(g_env.value("SUPABASE_URL") + "/rest/v1/" + table),
                             QJsonDocument(chunk).toJson(QJsonDocument::Compact), serviceHeaders());
        if (r.status / 100 != 2)
            qFatal("seeding %s failed: %d %s", qPrintable(table), r.status, r.body.constData());
    }
}
// Creates a confirmed account through the admin endpoint and returns its email. The random 64-bit
// suffix, printed in base 36, keeps repeated runs from colliding. The metadata carries a studio
// name and a currency.
QString seedOwner() {
    const QString email =
        QStringLiteral("records-bench-%1@example.com").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QJsonObject body{
        {"email", email},
        {"password", kPassword},
        {"email_confirm", true},
        {"user_metadata", QJsonObject{{"studio_name", "Records Bench"}, {"currency_code", "EUR"}}}};
    const Reply r = http("POST", QUrl(g_env.value("SUPABASE_URL") + "/auth/v1/admin/users"),
                         QJsonDocument(body).toJson(QJsonDocument::Compact), serviceHeaders());
    if (r.status / 100 != 2) qFatal("seeding the owner failed: %d %s", r.status, r.body.constData());
    return email;
}

// A signed-in owner with the studio state and the record features.
struct Session {
    std::shared_ptr<backend::SupabaseClient> client;
    state::Value<std::shared_ptr<backend::SupabaseClient>> clientValue;
    state::Value<std::optional<backend::User>> user;
    std::unique_ptr<WorkspaceState> workspace;
    std::unique_ptr<state::Derived<QString>> studioId;

    // Builds a client with an in-memory session store and no automatic token refresh, and signs in
    // synchronously. It then blocks until the workspace state yields a non-empty studio id, for up
    // to ten minutes.
    explicit Session(const QString& email) {
        backend::ClientOptions o;
        o.sessionStore = std::make_shared<backend::MemorySessionStore>();
        o.auth.autoRefreshToken = false;
        client = std::make_shared<backend::SupabaseClient>(QUrl(g_env.value("SUPABASE_URL")),
                                                           g_env.value("SUPABASE_ANON_KEY"), o);
        clientValue.set(client);
        QCoro::waitFor(client->auth().signInWithPassword(email, kPassword));
        // The workspace state exists before the user is set below, so the user's arrival is a
        // change it observes.
        workspace = std::make_unique<WorkspaceState>(&clientValue, &user, WorkspaceState::Options{});
        // Maps the current workspace to its id, or to an empty string while there is none; the
        // wait below tests for that empty string.
        studioId = std::make_unique<state::Derived<QString>>(
            [](const std::optional<WorkspaceModel>& w) { return w ? w->id : QString(); },
            &workspace->currentWorkspace);
        user.set(client->auth().currentUser());
        waitUntil([&] { return !studioId->peek().isEmpty(); }, "the studio list");
    }
    // Polls pred every millisecond inside a nested event loop, so signals and network replies keep
    // being delivered while waiting. If pred already holds, the loop is never entered. After ms
    // milliseconds the run aborts with qFatal naming what it waited for. The single-shot timer is
    // tied to the loop, so it is dropped once waitUntil returns.
    template <typename P>
    static void waitUntil(P pred, const char* what, int ms = 600000) {
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (pred()) loop.quit();
        });
        QTimer::singleShot(ms, &loop, [&] { qFatal("timed out waiting for %s", what); });
        tick.start();
        if (!pred()) loop.exec();
    }
};

// Measures the time from setting the studio id to screen-ready lists, against real rows seeded
// once before all rounds.
void runLoad(int rounds) {
    const QString email = seedOwner();
    // This session does the seeding, and its client is shared by every round's states.
    Session seed(email);
    const QString studio = seed.studioId->peek();
    std::fprintf(stderr, "[bench] seeding the studio\n");
    serviceInsert("projects", rowsOf(kProjects, studio, projectRow));
    // Expenses lose their id, so the database assigns one. The other tables keep their generated
    // ids, since revenues, subscriptions and employees refer to projects by uuid(9, …).
    serviceInsert("expenses", rowsOf(kExpenses, studio, [](const QString& s, int i) {
                      QJsonObject r = expenseRow(s, i);
                      r.remove("id");
                      return r;
                  }));
    serviceInsert("revenues", rowsOf(kRevenues, studio, revenueRow));
    serviceInsert("subscriptions", rowsOf(kSubscriptions, studio, subscriptionRow));
    serviceInsert("employees", rowsOf(kEmployees, studio, employeeRow));

    std::vector<double> expensesReady, allReady;
    for (int r = 0; r < rounds; ++r) {
        // The id starts empty and the states are built before the clock starts, so the timed part
        // runs from id.set to loaded lists.
        state::Value<QString> id;
        ProjectsState p(seed.clientValue, id);
        ExpensesState x(seed.clientValue, id, p);
        RevenuesState rv(seed.clientValue, id, p);
        SubscriptionsState s(seed.clientValue, id, p);
        EmployeesState e(seed.clientValue, id, p, x.repository);
        const auto t0 = Clock::now();
        id.set(studio);
        // expensesReady is the time to the full expense list; allReady, measured from the same t0,
        // also waits for the other lists.
        Session::waitUntil([&] { return x.filteredExpenses.peek().size() == kExpenses; }, "the expense list");
        expensesReady.push_back(msSince(t0));
        Session::waitUntil(
            [&] {
                return x.expenses.peek().hasData() && rv.filteredRevenues.peek().size() == kRevenues &&
                       s.filteredSubscriptions.peek().size() == kSubscriptions &&
                       e.filteredEmployees.peek().size() == kEmployees;
            },
            "every list");
        allReady.push_back(msSince(t0));
    }
    report("backend: current studio's id -> 50,000 expenses on screen-ready records", expensesReady);
    report("backend: current studio's id -> all five lists on screen", allReady);
    // The studio and everything in it goes.
    http("DELETE", QUrl(g_env.value("SUPABASE_URL") + "/rest/v1/workspaces?id=eq." + studio), {},
         serviceHeaders());
}

// Each run pays one month for 500 employees, then repeats the same month and expects nothing more
// to be paid.
void runPayroll(int runs) {
    const QString email = seedOwner();
    Session owner(email);
    const QString studio = owner.studioId->peek();
    // These employees have no primary project and all count as overhead, unlike the rows seeded in
    // runLoad.
    serviceInsert("employees", rowsOf(kPayrollEmployees, studio, [](const QString& s, int i) {
                      QJsonObject r = employeeRow(s, i);
                      r.remove("id");
                      r.insert("primary_project_id", QJsonValue(QJsonValue::Null));
                      r.insert("is_studio_overhead", true);
                      return r;
                  }));
    // The states follow the session's own studio id, so they start loading as soon as it is known.
    ProjectsState p(owner.clientValue, *owner.studioId);
    ExpensesState x(owner.clientValue, *owner.studioId, p);
    EmployeesState e(owner.clientValue, *owner.studioId, p, x.repository);
    EmployeeActionController controller(owner.workspace->currentWorkspace, e);
    // Waits until the employee list has a value holding all 500 seeded rows, then copies it, so
    // every run pays the same staff.
    Session::waitUntil(
        [&] {
            return e.rawEmployees.list.peek().value() &&
                   e.rawEmployees.list.peek().value()->size() == kPayrollEmployees;
        },
        "the employees");
    const QList<EmployeeModel> staff = *e.rawEmployees.list.peek().value();
    std::vector<double> samples, repeat;
    for (int i = 0; i < runs; ++i) {
        // Each run uses a fresh month key and a pay date on that month's 28th at 09:00: run 0 is
        // 2030-01 and run 13 is 2031-02, so no run finds an earlier payment.
        const QString key =
            QStringLiteral("%1-%2").arg(2030 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        const QDateTime date(QDate(2030 + i / 12, i % 12 + 1, 28), QTime(9, 0));
        auto t0 = Clock::now();
        const int n = QCoro::waitFor(controller.runMonthlyPayroll(staff, date, key, studio));
        samples.push_back(msSince(t0));
        // Anything other than all 500 rows written aborts the run with the controller's error
        // text.
        if (n != kPayrollEmployees)
            qFatal("payroll wrote %d: %s", n, qPrintable(controller.status.peek().error));
        t0 = Clock::now();
        // Running the same key again must write 0 rows; this second timing measures the check
        // alone.
        if (QCoro::waitFor(controller.runMonthlyPayroll(staff, date, key, studio)) != 0)
            qFatal("repeat run paid again");
        repeat.push_back(msSince(t0));
    }
    report("backend: payroll run for 500 active employees (check + batch insert)", samples);
    report("backend: repeat run of a paid month (check only, answers 0)", repeat);
    // Removes the payroll studio at the end of the mode.
    http("DELETE", QUrl(g_env.value("SUPABASE_URL") + "/rest/v1/workspaces?id=eq." + studio), {},
         serviceHeaders());
}

} // namespace

// The mode defaults to apply and the count to 5. The count is at least 1, so a non-numeric or
// negative argument gives one round.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("apply");
    const int n = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (mode == u"apply") {
        runApply(n);
        return 0;
    }
    // Only the backend modes need the environment file; apply returns before it is read.
    QFile f(qEnvironmentVariable("NV_BACKEND_ENV"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("NV_BACKEND_ENV must name the local backend's environment file");
    g_env = config::parseDotEnv(f.readAll());
    // Any mode other than apply, load or payroll aborts.
    if (mode == u"load") runLoad(n);
    else if (mode == u"payroll") runPayroll(n);
    else qFatal("unknown mode");
    return 0;
}
