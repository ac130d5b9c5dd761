// The overview screen over a large studio, offscreen (docs/benchmarks.md, "Dashboard"):
// 50,000 expenses, 2,000 revenues, 50 projects and 40 subscriptions.
//
//   BM_ScreenBuild           the screen built and drawn once over the filled state
//   BM_OneExpenseToRepaint   another client's change: a new expense list with one more
//                            expense, from setting the list to the screen drawn again
//
// Counters: rss_mb, the process's resident memory with the screen open.
#include "features/dashboard/presentation/screens/dashboard_screen.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace nv;

namespace {

template <typename T>
using Async = state::AsyncValue<T>;

constexpr int kExpenses = 50000, kRevenues = 2000, kProjects = 50, kSubscriptions = 40;
const QString kStudio = QStringLiteral("w1");

// Reads the second field of /proc/self/statm, the resident size in pages, and converts it to MB
// assuming 4096-byte pages. For example, 25600 pages give 25600 * 4096 / 1048576 = 100 MB. It
// returns 0 where the file cannot be opened or has fewer than two fields.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// Holds every state value the screen reads, filled once. Members initialise in declaration order,
// so finance and dashboard must stay declared after the values they are built from.
struct Studio {
    state::Value<QString> studioId{kStudio};
    state::Value<std::optional<WorkspaceModel>> current{WorkspaceModel::fromMap(
        QJsonObject{{"id", kStudio}, {"studio_name", "Bench"}, {"starting_balance", 250000}},
        QStringLiteral("owner"))};
    state::Value<Async<QList<ProjectModel>>> projects;
    state::Value<Async<QList<ExpenseModel>>> expenses;
    state::Value<Async<QList<RevenueModel>>> revenues;
    state::Value<Async<QList<SubscriptionModel>>> subscriptions;
    FinanceState finance{{current, studioId, projects, expenses, revenues, subscriptions}, false};
    DashboardState dashboard{finance, studioId, projects, subscriptions};
    state::Value<int> navigation{0};
    // The base expense list, kept so the live-change benchmark can copy it each iteration without
    // reading it back out of the state.
    QList<ExpenseModel> expenseList;

    Studio() {
        const QDate today = QDate::currentDate();
        // The fixed seed gives every run the same amounts, categories and project links, so
        // timings compare across runs.
        QRandomGenerator rng(42);
        QList<ProjectModel> ps;
        for (int i = 0; i < kProjects; ++i) {
            ProjectModel p;
            p.id = QStringLiteral("p%1").arg(i);
            p.workspaceId = kStudio;
            p.name = QStringLiteral("Project %1").arg(i);
            p.budget = 100000;
            ps << p;
        }
        const QStringList categories{"software", "art_assets", "audio_music",
                                     "hardware", "marketing",  "salaries"};
        for (int i = 0; i < kExpenses; ++i) {
            ExpenseModel e;
            e.id = QStringLiteral("e%1").arg(i);
            e.workspaceId = kStudio;
            // The bound is in cents, so amounts run from 0.00 to 4999.99.
            e.amount = double(rng.bounded(500000)) / 100;
            // Dates spread evenly over 1100 days back from today, newest first. For example, i =
            // 25000 gives 25000 * 1100 / 50000 = 550 days ago.
            e.date = QDateTime(today.addDays(-(i * 1100 / kExpenses)), QTime(0, 0));
            e.category = categories[int(rng.bounded(categories.size()))];
            // bounded(3) is non-zero two times in three, so about two thirds of the expenses
            // belong to a project.
            if (rng.bounded(3)) e.projectId = QStringLiteral("p%1").arg(rng.bounded(kProjects));
            expenseList << e;
        }
        QList<RevenueModel> rs;
        const QStringList sources{"steam", "epic_games", "playstation", "publisher", "grants"};
        for (int i = 0; i < kRevenues; ++i) {
            RevenueModel r;
            r.id = QStringLiteral("r%1").arg(i);
            r.workspaceId = kStudio;
            r.amount = double(rng.bounded(2000000)) / 100;
            // Same spread as the expenses: revenue i lies i * 1100 / 2000 days back, so i = 1000
            // is 550 days ago.
            r.date = QDateTime(today.addDays(-(i * 1100 / kRevenues)), QTime(0, 0));
            r.source = sources[int(rng.bounded(sources.size()))];
            rs << r;
        }
        QList<SubscriptionModel> ss;
        for (int i = 0; i < kSubscriptions; ++i) {
            SubscriptionModel s;
            s.id = QStringLiteral("s%1").arg(i);
            s.workspaceId = kStudio;
            s.name = QStringLiteral("Tool %1").arg(i);
            s.amount = 10 + i;
            // Start dates fall 3, 33, 63 and so on days ago, one month apart per subscription.
            s.startDate = QDateTime(today.addDays(-30 * i - 3), QTime(0, 0));
            ss << s;
        }
        // The lists are published only after all of them are built, each as a loaded data value.
        projects.set(Async<QList<ProjectModel>>::data(ps));
        expenses.set(Async<QList<ExpenseModel>>::data(expenseList));
        revenues.set(Async<QList<RevenueModel>>::data(rs));
        subscriptions.set(Async<QList<SubscriptionModel>>::data(ss));
    }

    // The caller owns the returned screen. The fixed size makes each grab draw the same area.
    DashboardScreen* screen() {
        auto* s = new DashboardScreen({finance, dashboard, current, projects, subscriptions, navigation});
        s->resize(1280, 900);
        return s;
    }
};

Studio& studio() {
    // Built on first use, which happens inside a benchmark after main has created the
    // QApplication, and then shared by both benchmarks.
    static Studio* s = new Studio; // lives for the run
    return *s;
}

void BM_ScreenBuild(benchmark::State& state) {
    Studio& s = studio();
    for (auto _ : state) {
        // A fresh screen each iteration, destroyed at the end of it, so both construction and
        // teardown fall inside the timed part.
        std::unique_ptr<DashboardScreen> screen(s.screen());
        // grab() renders the whole widget into a pixmap, forcing a full draw even on the offscreen
        // platform.
        benchmark::DoNotOptimize(screen->grab());
    }
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_ScreenBuild)->Unit(benchmark::kMillisecond);

void BM_OneExpenseToRepaint(benchmark::State& state) {
    Studio& s = studio();
    // Built and drawn once before the loop, so each iteration times only the reaction to the
    // change.
    std::unique_ptr<DashboardScreen> screen(s.screen());
    screen->grab();
    // Counts the iterations so every added expense gets a distinct id and a different amount.
    int n = 0;
    for (auto _ : state) {
        // The new list as the stream hands it over (its own copy, one expense more) is
        // made outside the timed part: that cost is the records layer's ("Records").
        state.PauseTiming();
        // Copied from the untouched base each time, so every new list has exactly kExpenses + 1
        // entries rather than growing over the run.
        QList<ExpenseModel> list = s.expenseList;
        ExpenseModel e = list.first();
        e.id = QStringLiteral("new%1").arg(n++);
        e.amount = 10 + n;
        list.prepend(e);
        auto next = Async<QList<ExpenseModel>>::data(std::move(list));
        state.ResumeTiming();
        // Publishing the new value is the change the screen reacts to; the timed part runs from
        // here to the redrawn frame.
        s.expenses.set(std::move(next));
        QCoreApplication::processEvents(); // the forecast redraws on the next turn
        benchmark::DoNotOptimize(screen->grab());
    }
    state.counters["rss_mb"] = residentMb();
}
BENCHMARK(BM_OneExpenseToRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed; widgets then draw without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
