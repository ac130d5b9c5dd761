/*
 * Tests the in-memory row set that keeps a stream's rows sorted, filtered and keyed, together with
 * the converters that turn text values from change events into typed JSON according to column
 * types. A table of cases resets a RowSet with initial rows, feeds payloads through applyPayload,
 * and checks each call's changed flag and the final order of ids. Other tests check cell and
 * record conversion on their own, and a large set with many equal order keys.
 */
#include "nv/backend/stream.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nv::backend;

namespace {

// Invalid JSON gives an empty object.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Column names and type names that the converters use; tags is an array type, marked by a leading
// underscore.
QJsonArray columnsExpense() {
    return QJsonDocument::fromJson(R"([{"name":"id","type":"uuid"},{"name":"workspace_id","type":"uuid"},
        {"name":"date","type":"date"},{"name":"amount","type":"numeric"},{"name":"paid","type":"bool"},
        {"name":"qty","type":"int8"},{"name":"meta","type":"jsonb"},{"name":"tags","type":"_text"},
        {"name":"title","type":"text"}])")
        .array();
}

// Shapes the data part of a change event, whose column types drive conversion of the record.
QJsonObject change(const char* type, const char* record, const char* old = "{}") {
    return QJsonObject{{"type", type},
                       {"columns", columnsExpense()},
                       {"record", obj(record)},
                       {"old_record", obj(old)},
                       {"commit_timestamp", "2024-01-01T00:00:00Z"}};
}

// Joins ids with commas; numeric ids are printed through QString::number, so 10 prints as 10.
std::string ids(const RowSet& s) {
    std::string out;
    for (const QJsonObject& r : s.rows()) {
        if (!out.empty()) out += ',';
        const QJsonValue v = r.value("id");
        out += v.isDouble() ? QString::number(v.toDouble()).toStdString() : v.toString().toStdString();
    }
    return out;
}

// Keeps only workspace w1 and orders by date, newest first.
StreamSpec byDateDesc() {
    StreamSpec s;
    s.orderColumn = "date";
    s.ascending = false;
    s.filterColumn = "workspace_id";
    s.filterValue = "w1";
    return s;
}

struct StreamCase {
    const char* name;
    StreamSpec shape;
    std::vector<const char*> initial;
    std::vector<QJsonObject> changes;
    // Must be as long as changes; the test asserts this.
    std::vector<bool> changed; // per change: did the list change
    const char* expectedIds;
};

std::vector<StreamCase> cases() {
    StreamSpec asc = byDateDesc();
    asc.ascending = true;
    // Only the order column is set. The expected result puts the row with the later date last, and
    // the three rows with equal dates sort as numbers by id.
    StreamSpec numericIds;
    numericIds.orderColumn = "date";
    StreamSpec noOrder;
    // In the repeat-insert case the second insert reports no change. A row updated to workspace w2
    // leaves the list, and an insert for w2 is ignored. Nulls go last ascending and first
    // descending. In the last case, c is deleted, e takes c's place, a moves to the oldest date,
    // and b is deleted, giving e, d, a.
    return {
        {"insert lands at its place in descending order",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})",
          R"({"id":"b","workspace_id":"w1","date":"2024-01-01"})"},
         {change("INSERT", R"({"id":"c","workspace_id":"w1","date":"2024-02-01"})")},
         {true},
         "a,c,b"},
        {"initial rows are sorted on reset",
         byDateDesc(),
         {R"({"id":"b","workspace_id":"w1","date":"2024-01-01"})",
          R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})"},
         {},
         {},
         "a,b"},
        {"update of the order column moves the row",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})",
          R"({"id":"b","workspace_id":"w1","date":"2024-02-01"})",
          R"({"id":"c","workspace_id":"w1","date":"2024-01-01"})"},
         {change("UPDATE", R"({"id":"c","workspace_id":"w1","date":"2024-04-01"})", R"({"id":"c"})")},
         {true},
         "c,a,b"},
        {"update of another column keeps the place",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01","title":"x"})",
          R"({"id":"b","workspace_id":"w1","date":"2024-02-01","title":"y"})"},
         {change("UPDATE", R"({"id":"a","workspace_id":"w1","date":"2024-03-01","title":"z"})")},
         {true},
         "a,b"},
        {"an update that changes nothing is no change",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01","title":"x"})"},
         {change("UPDATE", R"({"id":"a","workspace_id":"w1","date":"2024-03-01","title":"x"})")},
         {false},
         "a"},
        {"delete by the old record's key",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})",
          R"({"id":"b","workspace_id":"w1","date":"2024-02-01"})"},
         {change("DELETE", "{}", R"({"id":"a"})"), change("DELETE", "{}", R"({"id":"zz"})")},
         {true, false},
         "b"},
        {"a repeated insert does not duplicate",
         byDateDesc(),
         {},
         {change("INSERT", R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})"),
          change("INSERT", R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})")},
         {true, false},
         "a"},
        {"a row moved to another studio leaves the list",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})"},
         {change("UPDATE", R"({"id":"a","workspace_id":"w2","date":"2024-03-01"})"),
          change("INSERT", R"({"id":"b","workspace_id":"w2","date":"2024-03-01"})")},
         {true, false},
         ""},
        {"equal order keys are ordered by numeric id, not text",
         numericIds,
         {},
         {change("INSERT", R"({"id":10,"date":"2024-01-01"})"),
          change("INSERT", R"({"id":2,"date":"2024-01-01"})"),
          change("INSERT", R"({"id":33,"date":"2024-01-01"})"),
          change("INSERT", R"({"id":1,"date":"2024-02-01"})")},
         {true, true, true, true},
         "2,10,33,1"},
        {"without an order the list follows the key",
         noOrder,
         {R"({"id":"m"})", R"({"id":"c"})"},
         {change("INSERT", R"({"id":"k"})")},
         {true},
         "c,k,m"},
        {"nulls sort last ascending",
         asc,
         {R"({"id":"n","workspace_id":"w1","date":null})",
          R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})"},
         {change("INSERT", R"({"id":"b","workspace_id":"w1","date":"2024-01-01"})")},
         {true},
         "b,a,n"},
        {"nulls sort first descending",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-03-01"})"},
         {change("INSERT", R"({"id":"n","workspace_id":"w1","date":null})")},
         {true},
         "n,a"},
        {"out-of-order deletes and inserts",
         byDateDesc(),
         {R"({"id":"a","workspace_id":"w1","date":"2024-01-05"})",
          R"({"id":"b","workspace_id":"w1","date":"2024-01-04"})",
          R"({"id":"c","workspace_id":"w1","date":"2024-01-03"})",
          R"({"id":"d","workspace_id":"w1","date":"2024-01-02"})"},
         {change("DELETE", "{}", R"({"id":"c"})"),
          change("INSERT", R"({"id":"e","workspace_id":"w1","date":"2024-01-03"})"),
          change("UPDATE", R"({"id":"a","workspace_id":"w1","date":"2024-01-01"})"),
          change("DELETE", "{}", R"({"id":"b"})")},
         {true, true, true, true},
         "e,d,a"},
    };
}

TEST(StreamApplyTable, AppliesChanges) {
    for (const StreamCase& c : cases()) {
        SCOPED_TRACE(c.name);
        RowSet set(c.shape);
        QList<QJsonObject> initial;
        for (const char* r : c.initial) initial.append(obj(r));
        // reset sorts the given rows, so the second case's reversed input comes out in order.
        set.reset(initial);
        ASSERT_EQ(c.changes.size(), c.changed.size());
        for (size_t i = 0; i < c.changes.size(); ++i)
            EXPECT_EQ(set.applyPayload(c.changes[i]), c.changed[i]) << "change " << i;
        EXPECT_EQ(ids(set), c.expectedIds);
    }
}

// The update sends no title, so the stored title must survive, and its text amount must be
// converted through the numeric column type.
TEST(StreamApply, UpdateKeepsUnsentColumnsAndConvertsText) {
    RowSet set(byDateDesc());
    set.reset({obj(R"({"id":"a","workspace_id":"w1","date":"2024-03-01","title":"Art","amount":5})")});
    ASSERT_TRUE(set.applyPayload(
        change("UPDATE", R"({"id":"a","workspace_id":"w1","date":"2024-03-01","amount":"1250.00"})")));
    const QJsonObject row = set.rows().first();
    EXPECT_TRUE(row.value("amount").isDouble());
    EXPECT_DOUBLE_EQ(row.value("amount").toDouble(), 1250.0);
    EXPECT_EQ(row.value("title").toString().toStdString(), "Art");
}

struct CellCase {
    const char* type;
    QJsonValue in;
    QJsonValue out;
};

TEST(StreamApply, CellConversionTable) {
    // Numeric strings become doubles, and an unparseable one stays text. Bool accepts t, f and
    // true. Text, uuid and date stay unchanged, and null stays null. Jsonb text is parsed into an
    // object. Array types parse brace literals, honouring quotes and NULL, or convert an existing
    // array element by element.
    const CellCase cells[] = {
        {"numeric", "1250.00", 1250.0},
        {"numeric", "-0.5", -0.5},
        {"int8", "42", 42.0},
        {"int4", 7, 7},
        {"float8", "3.25", 3.25},
        {"numeric", "not a number", "not a number"},
        {"bool", "t", true},
        {"bool", "f", false},
        {"bool", "true", true},
        {"bool", true, true},
        {"text", "1250.00", "1250.00"},
        {"uuid", "0b5c", "0b5c"},
        {"date", "2024-03-01", "2024-03-01"},
        {"numeric", QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null)},
        {"jsonb", R"({"a":1})", QJsonObject{{"a", 1}}},
        {"jsonb", QJsonObject{{"a", 1}}, QJsonObject{{"a", 1}}},
        {"_int4", "{1,2,3}", QJsonArray{1, 2, 3}},
        {"_text", R"({a,"b,c",NULL})", QJsonArray{"a", "b,c", QJsonValue::Null}},
        {"_numeric", QJsonArray{"1.5", "2"}, QJsonArray{1.5, 2}},
    };
    // On failure the message shows the type and the input serialized as JSON.
    for (const CellCase& c : cells)
        EXPECT_EQ(convertCell(QString::fromUtf8(c.type), c.in), c.out)
            << c.type << " " << QJsonDocument(QJsonArray{c.in}).toJson().toStdString();
}

// Each field is converted by its column's type, so "12" in the text column title stays a string
// while qty becomes 3.
TEST(StreamApply, RecordConversionUsesColumnTypes) {
    const QJsonObject converted =
        convertRecord(columnsExpense(),
                      obj(R"({"id":"a","amount":"99.90","paid":"t","qty":"3","title":"12","extra":"5"})"));
    EXPECT_DOUBLE_EQ(converted.value("amount").toDouble(), 99.9);
    EXPECT_EQ(converted.value("paid"), QJsonValue(true));
    EXPECT_EQ(converted.value("qty"), QJsonValue(3.0));
    EXPECT_EQ(converted.value("title"), QJsonValue("12")); // text stays text
    EXPECT_EQ(converted.value("extra"), QJsonValue("5"));  // no type given: unchanged
}

TEST(StreamApply, LargeListStaysSortedAndIndexed) {
    // Many rows with many equal order keys: every change must find the right row.
    StreamSpec shape = byDateDesc();
    QList<QJsonObject> rows;
    // The 5000 rows share only 28 distinct dates, about 178 rows per date, so every lookup must
    // resolve ties by key.
    for (int i = 0; i < 5000; ++i)
        rows.append(QJsonObject{{"id", QString::number(i)},
                                {"workspace_id", "w1"},
                                {"date", QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QChar('0'))}});
    RowSet set(shape);
    set.reset(rows);
    // Every seventh row moves to a date that always differs from its old one, so each update must
    // report a change.
    for (int i = 0; i < 5000; i += 7) {
        const QString d = QStringLiteral("2024-02-%1").arg(i % 28 + 1, 2, 10, QChar('0'));
        ASSERT_TRUE(set.apply(ChangeType::Update,
                              QJsonObject{{"id", QString::number(i)}, {"workspace_id", "w1"}, {"date", d}},
                              {}));
    }
    // Deletes every eleventh row starting at 3, including some rows that were just updated; the
    // results are not checked here.
    for (int i = 3; i < 5000; i += 11)
        set.apply(ChangeType::Delete, {}, QJsonObject{{"id", QString::number(i)}});
    // Resetting a fresh set from the result must not change the order, which shows that the
    // incremental changes kept the list sorted.
    QList<QJsonObject> expected = set.rows();
    RowSet fresh(shape);
    fresh.reset(expected);
    EXPECT_EQ(fresh.rows(), set.rows()); // already in sorted order
    int deleted = 0;
    // The deleted ids run 3, 14, …, 4997, which is 455 rows, leaving 4545.
    for (int i = 3; i < 5000; i += 11) ++deleted;
    EXPECT_EQ(set.size(), 5000 - deleted);
}

} // namespace
