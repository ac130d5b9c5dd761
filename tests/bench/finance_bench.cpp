// Finance and dashboard figures of a large studio (docs/benchmarks.md, "Finance"):
// 50,000 expenses, 2,000 revenues, 50 projects (5 cancelled) and 40 subscriptions, held
// as records the way the live lists hold them (newest first).
//
//   BM_AllFigures            studio metrics, project metrics and the four dashboard lists
//                            from the record lists (one ledger pass per list, then the rest)
//   BM_CalculateStudioMetrics / BM_CalculateProjectMetrics
//                            the calculator's two public functions on their own
//   BM_StateFirstComputation FinanceState + DashboardState built over the lists
//   BM_StateOneExpenseChanged one expense's amount changed in the expense list: from
//                            setting the new list to every derived value recomputed
#include "features/dashboard/presentation/dashboard_state.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace nv;

namespace {

// Short alias for the asynchronous list wrapper used by every state input below.
template <typename T>
using Async = state::AsyncValue<T>;

constexpr int kExpenses = 50000, kRevenues = 2000, kProjects = 50, kCancelled = 5, kSubscriptions = 40;
// Every project, expense, revenue and subscription belongs to this one workspace id, and it is
// also the studio passed to the ledgers and renewals.
const QString kStudio = QStringLiteral("00000000-0000-4000-8000-00000000cafe");

// A separate copy of a text, as every parsed row carries its own.
QString own(const QString& s) { return QString(s.constData(), s.size()); }

// kind fills the first group, padded to 8 digits, and i fills the last group, padded to 12. For
// example, uuid(9, 3) gives 00000009-0000-4000-8000-000000000003. Projects use kind 9, expenses 1,
// revenues 2, employees 3 and subscriptions 4, so ids of different kinds never collide.
QString uuid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(kind, 8, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

struct Studio {
    QList<ProjectModel> projects;
    QList<ExpenseModel> expenses;
    QList<RevenueModel> revenues;
    QList<SubscriptionModel> subscriptions;
    // Every record date is an offset from this day, so the spread of records relative to today has
    // the same shape on whichever day the benchmark runs.
    QDate today = QDate::currentDate();
};

const Studio& studio() {
    // The function-local static builds the fixture once per process and shares it, by const
    // reference, with every benchmark and with Inputs.
    static const Studio s = [] {
        Studio s;
        // The fixed seed draws the same amounts, categories and project links on every run. Adding
        // or reordering rng calls shifts every later draw.
        QRandomGenerator rng(42);
        for (int i = 0; i < kProjects; ++i) {
            ProjectModel p;
            p.id = uuid(9, i);
            p.workspaceId = kStudio;
            p.name = QStringLiteral("Project %1").arg(i);
            // The first kCancelled projects, indices 0 to 4, are cancelled; the other 45 are in
            // development.
            p.status = i < kCancelled ? QStringLiteral("Cancelled") : QStringLiteral("In Development");
            p.budget = 100000;
            s.projects.append(p);
        }
        const QStringList categories{"software", "art_assets",  "audio_music", "hardware",        "marketing",
                                     "salaries", "contractors", "legal_admin", "office_overhead", "Coffee"};
        // Three years of history, newest first, with a few hundred rows this month.
        for (int i = 0; i < kExpenses; ++i) {
            ExpenseModel e;
            e.id = uuid(1, i);
            // own() gives each row a private copy of the id text instead of sharing kStudio's
            // data.
            e.workspaceId = own(kStudio);
            // Whole cents from 0 to 499,999 divided by 100 give amounts from 0.00 to 4999.99.
            e.amount = double(rng.bounded(500000)) / 100;
            // i * 1100 / kExpenses spreads the rows over 1100 days, newest first. i = 0 is today,
            // i = 25000 is 550 days back and i = 49999 is 1099 days back, which is about 45 rows a
            // day.
            e.date = QDateTime(s.today.addDays(-(i * 1100 / kExpenses)), QTime(0, 0));
            e.category = own(categories[int(rng.bounded(categories.size()))]);
            e.description = i % 4 ? QStringLiteral("Expense %1").arg(i) : QString();
            // A nonzero draw, two chances in three, links the row to a random project.
            if (rng.bounded(3)) e.projectId = uuid(9, int(rng.bounded(kProjects)));
            // Every tenth row is a payroll row. Because i is then a multiple of 10, i % 200 takes
            // only 20 values (0, 10, …, 190), so 20 distinct employees appear.
            if (i % 10 == 0) {
                e.employeeId = uuid(3, i % 200);
                e.payrollPeriod = e.date.toString(QStringLiteral("yyyy-MM"));
            }
            if (i % 5 == 0) e.receiptUrl = QStringLiteral("https://files.example/receipts/%1.pdf").arg(i);
            e.createdAt = e.date;
            s.expenses.append(e);
        }
        const QStringList sources{"steam",      "epic_games",   "playstation",   "xbox",
                                  "nintendo",   "mobile",       "publisher",     "grants",
                                  "investment", "crowdfunding", "work_for_hire", "other"};
        for (int i = 0; i < kRevenues; ++i) {
            RevenueModel r;
            r.id = uuid(2, i);
            r.workspaceId = own(kStudio);
            // Revenue amounts run from 0.00 to 19999.99 in whole cents.
            r.amount = double(rng.bounded(2000000)) / 100;
            // The same 1100-day spread as the expenses, but over 2,000 rows; for example, i = 1000
            // lands 550 days back.
            r.date = QDateTime(s.today.addDays(-(i * 1100 / kRevenues)), QTime(0, 0));
            r.source = own(sources[int(rng.bounded(sources.size()))]);
            // Roughly half of the revenues are linked to a project.
            if (rng.bounded(2)) r.projectId = uuid(9, int(rng.bounded(kProjects)));
            s.revenues.append(r);
        }
        for (int i = 0; i < kSubscriptions; ++i) {
            SubscriptionModel sub;
            sub.id = uuid(4, i);
            sub.workspaceId = kStudio;
            sub.name = QStringLiteral("Tool %1").arg(i);
            sub.amount = 10 + i;
            // Indices divisible by 4 are yearly, which gives 10 of the 40 subscriptions; the rest
            // are monthly.
            sub.billingCycle = i % 4 ? QStringLiteral("monthly") : QStringLiteral("yearly");
            // Subscription i started 30 * i days ago, so subscription 0 starts today.
            sub.startDate = QDateTime(s.today.addDays(-30 * i), QTime(0, 0));
            // Only odd subscriptions are shared, across 1 to 3 projects as k runs from 0 to i % 3.
            // For example, i = 5 gives k = 0, 1, 2 and projects (35 + k) % 50, which are 35, 36
            // and 37.
            if (i % 2)
                for (int k = 0; k <= i % 3; ++k)
                    sub.sharedAcrossProjects.append(uuid(9, (i * 7 + k) % kProjects));
            s.subscriptions.append(sub);
        }
        return s;
    }();
    return s;
}

void BM_AllFigures(benchmark::State& state) {
    const Studio& s = studio();
    for (auto _ : state) {
        // Both ledgers are built inside the timed loop and reused by every figure below.
        const ExpenseLedger expenses = ExpenseLedger::of(s.expenses, s.today, kStudio);
        const RevenueLedger revenues = RevenueLedger::of(s.revenues, s.today, kStudio);
        auto studioMetrics =
            FinancialCalculator::studioMetrics(expenses, revenues, s.subscriptions, true, 250000);
        auto projectMetrics = FinancialCalculator::projectMetrics(expenses, revenues, s.projects,
                                                                  s.subscriptions, true, s.today);
        QHash<QString, QString> names;
        // The id-to-name map is rebuilt each iteration so recentTransactions can label rows with
        // project names; its cost is part of the measurement.
        for (const ProjectModel& p : s.projects) names.insert(p.id, p.name);
        auto categories = dashboard::categorySlices(expenses, true);
        auto sources = dashboard::revenueSlices(revenues);
        auto recent =
            dashboard::recentTransactions(expenses, revenues, names, DashboardTransactionFilter::all);
        auto renewals = dashboard::upcomingRenewals(s.subscriptions, kStudio, s.today);
        benchmark::DoNotOptimize(studioMetrics);
        benchmark::DoNotOptimize(projectMetrics);
        benchmark::DoNotOptimize(categories);
        benchmark::DoNotOptimize(sources);
        benchmark::DoNotOptimize(recent);
        benchmark::DoNotOptimize(renewals);
    }
}
BENCHMARK(BM_AllFigures)->Unit(benchmark::kMillisecond);

void BM_CalculateStudioMetrics(benchmark::State& state) {
    const Studio& s = studio();
    // now is fixed outside the loop, so every iteration computes against the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // This takes the raw record lists rather than ledgers, so any pass over the records
        // happens inside the timed call.
        auto m = FinancialCalculator::calculateStudioMetrics(s.expenses, true, s.projects, s.revenues,
                                                             s.subscriptions, 250000, now);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_CalculateStudioMetrics)->Unit(benchmark::kMillisecond);

void BM_CalculateProjectMetrics(benchmark::State& state) {
    const Studio& s = studio();
    for (auto _ : state) {
        auto m = FinancialCalculator::calculateProjectMetrics(s.expenses, true, s.projects, s.revenues,
                                                              s.subscriptions);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_CalculateProjectMetrics)->Unit(benchmark::kMillisecond);

// The lists as the live lists hold them, and the current studio.
struct Inputs {
    // This starts empty; the constructor sets it to the owner workspace with the starting balance.
    state::Value<std::optional<WorkspaceModel>> current;
    state::Value<QString> studioId{kStudio};
    // Each Value starts from a copy of the shared fixture's list, wrapped as loaded data.
    state::Value<Async<QList<ProjectModel>>> projects{Async<QList<ProjectModel>>::data(studio().projects)};
    state::Value<Async<QList<ExpenseModel>>> expenses{Async<QList<ExpenseModel>>::data(studio().expenses)};
    state::Value<Async<QList<RevenueModel>>> revenues{Async<QList<RevenueModel>>::data(studio().revenues)};
    state::Value<Async<QList<SubscriptionModel>>> subscriptions{
        Async<QList<SubscriptionModel>>::data(studio().subscriptions)};

    Inputs() {
        WorkspaceModel w;
        w.id = kStudio;
        w.role = QStringLiteral("owner");
        w.startingBalance = 250000;
        current.set(w);
    }
    // The members are listed in the order of FinanceState::Inputs' brace initialisation.
    FinanceState::Inputs forFinance() {
        return {current, studioId, projects, expenses, revenues, subscriptions};
    }
};

void BM_StateFirstComputation(benchmark::State& state) {
    Inputs in;
    for (auto _ : state) {
        // Both states are built inside the loop, so the timed work is construction plus the first
        // read of a finance figure and a dashboard figure.
        FinanceState finance(in.forFinance(), false);
        DashboardState dash(finance, in.studioId, in.projects, in.subscriptions);
        benchmark::DoNotOptimize(finance.studioMetrics.peek());
        benchmark::DoNotOptimize(dash.recentTransactions.peek());
    }
}
BENCHMARK(BM_StateFirstComputation)->Unit(benchmark::kMillisecond);

void BM_StateOneExpenseChanged(benchmark::State& state) {
    Inputs in;
    // The states are built once before the loop; the loop times only how a changed expense list
    // propagates.
    FinanceState finance(in.forFinance(), false);
    DashboardState dash(finance, in.studioId, in.projects, in.subscriptions);
    QRandomGenerator rng(7);
    // This baseline keeps the initial computation out of passes_per_change.
    const int before = finance.expenseLedger.evaluations();
    for (auto _ : state) {
        state.PauseTiming();
        // A new list from the stream: the same records but one, as StudioRecordList
        // delivers it (a separate list, not a shared one).
        QList<ExpenseModel> next = *in.expenses.peek().value();
        // detach() makes the copy of the list data while timing is paused, so the copy-on-write
        // copy stays out of the measurement.
        next.detach();
        // A random index changes a different record each time, so no single position is favoured.
        const qsizetype i = qsizetype(rng.bounded(int(next.size())));
        next[i].amount += 1;
        state.ResumeTiming();
        // The timed region is this set plus the two reads below, which force the finance and
        // dashboard values that depend on the list.
        in.expenses.set(Async<QList<ExpenseModel>>::data(std::move(next)));
        benchmark::DoNotOptimize(finance.studioMetrics.peek());
        benchmark::DoNotOptimize(dash.categoryExpenses.peek());
    }
    // Each change ran the expense pass exactly once.
    state.counters["passes_per_change"] =
        double(finance.expenseLedger.evaluations() - before) / double(state.iterations());
}
BENCHMARK(BM_StateOneExpenseChanged)->Unit(benchmark::kMillisecond);

} // namespace

// The library's main parses the benchmark flags and runs every registered benchmark; unlike the
// screen benchmark, it creates no QApplication.
BENCHMARK_MAIN();
