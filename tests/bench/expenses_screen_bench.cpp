// The expenses destination with 50,000 expenses (docs/benchmarks.md, "Expenses screen"):
// what one keystroke in the search box costs (the filter over the whole list, the
// summary and the list model taking the new rows), the same through the screen, a
// category chip, and opening the destination.
//   nv_expenses_screen_bench [--benchmark_repetitions=N]
#include "app_state.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "features/expenses/presentation/screens/expenses_screen.h"
#include "features/expenses/presentation/widgets/expense_table_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using nv::state::AsyncValue;

// The same row count feeds the direct filter benchmarks and, through Studio, the expense list
// loaded into state, so changing it scales every measurement here.
constexpr int kExpenses = 50000;

QList<nv::ExpenseModel> expenses() {
    // The function-local static builds the list once per process. Each benchmark and each Studio
    // then copies the finished list instead of paying for 50,000 constructions.
    static const QList<nv::ExpenseModel> list = [] {
        static const char* categories[] = {"software", "art_assets", "marketing",
                                           "salaries", "hardware",   "other"};
        static const char* methods[] = {"Credit Card", "Bank Transfer", "PayPal", "Cash / Personal"};
        QList<nv::ExpenseModel> out;
        out.reserve(kExpenses);
        for (int i = 0; i < kExpenses; ++i) {
            nv::ExpenseModel e;
            // The index is zero-padded to 12 digits so every id has the same shape; for example, i
            // = 7 gives an id ending in 000000000007.
            e.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            e.workspaceId = QStringLiteral("w1");
            e.description = QStringLiteral("Gider %1 — çeyrek raporu kalemi").arg(i);
            e.category = QString::fromLatin1(categories[i % 6]);
            e.paymentMethod = QString::fromLatin1(methods[i % 4]);
            e.amount = 10 + i % 997;
            // Forty consecutive rows share a day, and the day moves back by one for each block of
            // 40; for example, i = 85 gives 85 / 40 = 2, so two days before the base day.
            e.date = QDateTime(QDate(2025, 1, 1).addDays(-(i / 40)), QTime(10, 0));
            // Two rows of every three get one of 50 projects; rows where i is a multiple of 3 keep
            // no project.
            if (i % 3) {
                e.projectId = QStringLiteral("p%1").arg(i % 50);
                e.projectName = QStringLiteral("Proje %1").arg(i % 50);
            }
            // Only every fourth row carries a receipt URL.
            if (i % 4 == 0)
                e.receiptUrl =
                    QStringLiteral("https://x/storage/v1/object/public/receipts/w1/%1_a.png").arg(i);
            out << e;
        }
        return out;
    }();
    return list;
}

// One keystroke's work below the widgets: filter, summary, the model takes the rows.
void BM_FilterAndModelReset(benchmark::State& st) {
    // The index is built before the loop, so the timed keystroke leaves out the construction cost
    // that BM_FirstSearchAfterAChange measures.
    const nv::ExpenseSearchIndex all(expenses());
    nv::ExpenseTableModel model;
    // The counter i steps through these queries in order, so consecutive iterations search
    // different text, as successive keystrokes would.
    const QStringList queries{"g", "gi", "gid", "gide", "gider 1", "gider 12", "kredi", "credit"};
    int i = 0;
    for (auto _ : st) {
        // Only the search text is set; the other two filter fields are left empty.
        const nv::ExpenseFilter filter{queries[i++ % queries.size()], std::nullopt, std::nullopt};
        const QList<nv::ExpenseModel> rows = nv::filterExpenses(all, QStringLiteral("w1"), filter);
        // DoNotOptimize keeps the summary result observable, so its computation cannot be dropped
        // as unused.
        benchmark::DoNotOptimize(nv::ExpenseSummaryStats::of(rows));
        model.reset(rows);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FilterAndModelReset)->Unit(benchmark::kMillisecond);

// The first search after the list changed: every expense's search texts lower-cased.
void BM_FirstSearchAfterAChange(benchmark::State& st) {
    for (auto _ : st) {
        // The index is rebuilt inside the loop, so each iteration times the construction plus one
        // single-letter search.
        const nv::ExpenseSearchIndex index(expenses());
        const nv::ExpenseFilter filter{QStringLiteral("g"), std::nullopt, std::nullopt};
        benchmark::DoNotOptimize(nv::filterExpenses(index, QStringLiteral("w1"), filter).size());
    }
}
BENCHMARK(BM_FirstSearchAfterAChange)->Unit(benchmark::kMillisecond);

// Member order matters: dir is declared before state, so it is destroyed after state. The
// preferences file inside it therefore exists for the whole life of AppState.
struct Studio {
    QTemporaryDir dir;
    std::unique_ptr<nv::AppState> state;
    Studio() {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        // State is seeded with one workspace w1, which matches every expense's workspaceId, an
        // empty project list and the 50,000 expenses, all marked as loaded data.
        state->workspace.userWorkspaces.set(
            AsyncValue<QList<nv::WorkspaceModel>>::data({nv::WorkspaceModel::fromMap(
                QJsonObject{{"id", "w1"}, {"studio_name", "Bench"}, {"currency_code", "USD"}}, "owner")}));
        state->projects.projects.list.set(AsyncValue<QList<nv::ProjectModel>>::data({}));
        state->expenses.rawExpenses.list.set(AsyncValue<QList<nv::ExpenseModel>>::data(expenses()));
    }
    // The last two context members are value-initialised with {}.
    nv::ExpensesScreenContext context() {
        return {state->workspace.currentWorkspace,
                state->expenses,
                state->expenseActions,
                state->projects,
                state->employees,
                state->dropdownOptions,
                {},
                {}};
    }
};

// Typing in the search box of the shown screen: state, derived list, summary, model, view.
void BM_ScreenKeystroke(benchmark::State& st) {
    Studio studio;
    nv::ExpensesScreen screen(studio.context());
    screen.resize(1280, 800);
    screen.show();
    // Pending show and layout events are handled before timing starts, so the first iteration does
    // not absorb them.
    QApplication::processEvents();
    QLineEdit* search = screen.filterBar()->searchField();
    const QStringList texts{"g", "gi", "gid", "gide", "gider", "gider 4", "gider 42", "gider 421"};
    int i = 0;
    for (auto _ : st) {
        // The whole text is replaced at once rather than typed character by character. repaint()
        // then paints synchronously, so drawing falls inside the timed region.
        search->setText(texts[i++ % texts.size()]);
        screen.repaint();
    }
}
BENCHMARK(BM_ScreenKeystroke)->Unit(benchmark::kMillisecond);

// Pressing category chips on the shown screen.
void BM_ScreenCategoryChip(benchmark::State& st) {
    Studio studio;
    nv::ExpensesScreen screen(studio.context());
    screen.resize(1280, 800);
    screen.show();
    QApplication::processEvents();
    const QList<nv::Chip*> chips = screen.chips()->chips();
    int i = 0;
    for (auto _ : st) {
        // Chip 0 is skipped and the rest are pressed in turn; with 7 chips, the iterations press
        // 1, 2, …, 6, 1, … This needs at least two chips, because chips.size() - 1 is the divisor.
        chips[1 + i++ % (chips.size() - 1)]->click();
        screen.repaint();
    }
}
BENCHMARK(BM_ScreenCategoryChip)->Unit(benchmark::kMillisecond);

// Opening the destination with the list already loaded.
void BM_OpenDestination(benchmark::State& st) {
    Studio studio;
    for (auto _ : st) {
        // The screen is constructed and destroyed in every iteration, so both setup and teardown
        // are timed.
        nv::ExpensesScreen screen(studio.context());
        screen.resize(1280, 800);
        screen.show();
        screen.repaint();
    }
}
BENCHMARK(BM_OpenDestination)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The variable is set before QApplication is constructed, which is when Qt picks its platform
    // plugin, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Turkish becomes the default locale before any benchmark runs, so locale-aware formatting in
    // the screens uses it.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Initialize removes the benchmark flags it recognises from argc and argv; QApplication has
    // already been constructed with the full argument list.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
