// One change event applied to a held list of 50,000 rows, as a change stream does it.
#include "nv/backend/stream.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

using namespace nv::backend;

namespace {

// Seeded dates run from 2010 to 2024 (year 2010 + i % 15, with month and day cycling). Every row
// is in workspace w1, so all rows pass the set's filter and sort newest first.
RowSet makeSet(int n) {
    StreamSpec shape;
    shape.orderColumn = QStringLiteral("date");
    shape.ascending = false;
    shape.filterColumn = QStringLiteral("workspace_id");
    shape.filterValue = QStringLiteral("w1");
    QList<QJsonObject> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("id-%1").arg(i, 6, 10, QChar('0'))},
                                {"workspace_id", "w1"},
                                {"date", QStringLiteral("20%1-%2-%3")
                                             .arg(10 + i % 15)
                                             .arg(i % 12 + 1, 2, 10, QChar('0'))
                                             .arg(i % 28 + 1, 2, 10, QChar('0'))},
                                {"amount", double(i % 1000) + 0.5},
                                {"description", "Expense row"}});
    RowSet set(shape);
    set.reset(rows);
    return set;
}

// Builds a change event: the column list, the new record, and an old_record holding only the id.
// Ids use makeSet's six-digit form, so i picks a seeded row.
QJsonObject payload(const char* type, int i, const char* date) {
    const QJsonArray columns{QJsonObject{{"name", "id"}, {"type", "uuid"}},
                             QJsonObject{{"name", "amount"}, {"type", "numeric"}},
                             QJsonObject{{"name", "date"}, {"type", "date"}}};
    const QJsonObject record{{"id", QStringLiteral("id-%1").arg(i, 6, 10, QChar('0'))},
                             {"workspace_id", "w1"},
                             {"date", date},
                             {"amount", "1250.00"},
                             {"description", "Changed"}};
    return QJsonObject{{"type", type},
                       {"columns", columns},
                       {"record", record},
                       {"old_record", QJsonObject{{"id", record.value("id")}}}};
}

void BM_UpdateOneOf50k(benchmark::State& state) {
    RowSet set = makeSet(50000);
    int i = 0;
    for (auto _ : state) {
        // Moves a row to the other end and back, so every round is a real update.
        const bool odd = (i++ % 2) != 0;
        // 2030 sorts ahead of every seeded date in this newest-first list, and 2000 behind all of
        // them.
        benchmark::DoNotOptimize(
            set.applyPayload(payload("UPDATE", 25000, odd ? "2030-01-01" : "2000-01-01")));
    }
}
BENCHMARK(BM_UpdateOneOf50k)->Unit(benchmark::kMicrosecond);

void BM_InsertDeleteOf50k(benchmark::State& state) {
    RowSet set = makeSet(50000);
    // Id 99999 lies outside the seeded 0 to 49,999. Each insert adds a row and the delete takes it
    // away, leaving 50,000 rows for the next round.
    const QJsonObject ins = payload("INSERT", 99999, "2018-06-15");
    const QJsonObject del = payload("DELETE", 99999, "2018-06-15");
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.applyPayload(ins));
        benchmark::DoNotOptimize(set.applyPayload(del));
    }
}
BENCHMARK(BM_InsertDeleteOf50k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
