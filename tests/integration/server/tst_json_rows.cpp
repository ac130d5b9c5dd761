// The server's own JSON writer for read answers against PostgreSQL's: the same
// rows written by writeJsonRows and by row_to_json must give the same text,
// value by value, in several time zones and with awkward values.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "backend_env.h"
#include "json_rows.h"

using namespace nv::server;

namespace {

using test::databaseUrl;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Each test gets its own connection, opened in SetUp and closed in TearDown; written() runs a
// SELECT through writeJsonRows and reference() runs the same SELECT through row_to_json, so tests
// can compare the two texts directly.
class JsonRows : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string url = databaseUrl();
        ASSERT_FALSE(url.empty()) << "NV_BACKEND_ENV must name the local backend's environment file";
        conn_ = PQconnectdb(url.c_str());
        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs and finishes
        // conn_. PQconnectdb returns a connection object even when connecting fails, so it is
        // freed in that case too.
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        run("SET datestyle = ISO");
    }
    void TearDown() override {
        if (conn_) PQfinish(conn_);
    }
    // Both a row result and a plain command result count as success. On failure the SQL and the
    // server's message are recorded, but the test goes on with the failed result. PQclear frees it
    // when the Result leaves scope.
    Result run(const std::string& sql) {
        Result r(PQexec(conn_, sql.c_str()), &PQclear);
        EXPECT_TRUE(PQresultStatus(r.get()) == PGRES_TUPLES_OK || PQresultStatus(r.get()) == PGRES_COMMAND_OK)
            << sql << "\n"
            << PQerrorMessage(conn_);
        return r;
    }
    // PostgreSQL's own objects for the rows of `select`, joined as one array.
    std::string reference(const std::string& select) {
        // Wrapping the SELECT as the subquery _r gives row_to_json one record per row, keyed by
        // the SELECT's own column names, which is also where the writer takes its keys.
        Result r = run("SELECT row_to_json(_r)::text FROM (" + select + ") _r");
        std::string out = "[";
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out += (i ? "," : "") + std::string(PQgetvalue(r.get(), i, 0));
        return out + "]";
    }
    // Writes into an empty string, so the text is exactly what writeJsonRows appends. A non-Ok
    // status fails the test, but whatever was written is still returned for comparison.
    std::string written(const std::string& select) {
        Result r = run(select);
        std::string out;
        EXPECT_EQ(writeJsonRows(r.get(), out), JsonRowsStatus::Ok);
        return out;
    }
    PGconn* conn_ = nullptr;
};

// Every kind of value the writer handles, with the cases where a type's text
// and its JSON differ (booleans, NaN and infinities, time zones, escapes).
const char* const kAwkwardRows = R"sql(
SELECT * FROM (VALUES
  (1, 'plain'::text, true, 1.50::numeric(14,2), 2::int2, 3::int4, 9223372036854775807::int8,
   1e30::float8, 0.1::float4, '2020-01-01'::date, '2026-01-01 10:00:00.123456+00'::timestamptz,
   '2026-01-01 10:00:00'::timestamp, '{"a": [1, {"b": null}], "é": "\u00e9"}'::jsonb, '[1, 2 ,"x"]'::json,
   'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid, 'abc'::varchar(10), 'x'::char(3), '10:00:05.5'::time),
  (2, E'quote " back \\ nl \n tab \t cr \r bs \b ff \f ctl \x01 \x1f del \x7f slash /', false,
   'NaN'::numeric, '-32768'::int2, -1::int4, '-9223372036854775808'::int8,
   'NaN'::float8, 'Infinity'::float4, 'infinity'::date, '-infinity'::timestamptz,
   'infinity'::timestamp, 'null'::jsonb, '"text"'::json,
   '00000000-0000-0000-0000-000000000000'::uuid, '', '', '00:00'::time),
  (3, 'üñí €😀 <tag> &amp; \u2028', null, 'Infinity'::numeric, null, 0::int4, null,
   '-Infinity'::float8, '-0'::float4, '0044-03-15 BC'::date, '0044-03-15 10:00:00.5+00 BC'::timestamptz,
   '0044-03-15 10:00:00 BC'::timestamp, '[]'::jsonb, '{}'::json, null, null, null, null),
  (4, null, true, 123456789012345678901234567890.123456789::numeric, 0::int2, null, 0::int8,
   1e-5::float8, 3.4e38::float4, '10000-01-01'::date, '1900-01-01 00:00:00+00'::timestamptz,
   '1999-12-31 23:59:59.999999'::timestamp, '{"k": 1.000}'::jsonb, '  [ ]  '::json, null, 'y', 'zz', '23:59:59.999999'::time)
) AS v(id, "text", "flag", "amount", small, medium, large, "double", "single", "day", "at", "local_at",
       "doc", "raw", "uuid", "we""ird name", "ünï", "clock")
)sql";

// The zones include half-hour and 45-minute offsets, so timestamptz text must follow the session
// zone exactly. The same awkward rows are compared again after each SET timezone.
TEST_F(JsonRows, SameTextAsPostgresInEveryZone) {
    for (const char* zone :
         {"UTC", "Asia/Kolkata", "America/St_Johns", "Europe/Amsterdam", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        run(std::string("SET timezone = '") + zone + "'");
        EXPECT_EQ(written(kAwkwardRows), reference(kAwkwardRows));
    }
}

// A result with no rows is written as "[]". With 0 and true as the last two arguments, only the
// first row's object is written, without the array brackets, although the result has two rows.
TEST_F(JsonRows, EmptyResultAndFirstRowAlone) {
    EXPECT_EQ(written("SELECT 1 AS a WHERE false"), "[]");
    Result r = run("SELECT * FROM (VALUES (1, 'a'), (2, 'b')) v(n, s)");
    std::string one;
    EXPECT_EQ(writeJsonRows(r.get(), one, 0, true), JsonRowsStatus::Ok);
    EXPECT_EQ(one, R"({"n":1,"s":"a"})");
}

// Arrays, composite rows, interval, oid and range columns make the writer report UnsupportedType.
// The output string must stay exactly as it was, not partly written.
TEST_F(JsonRows, TypesLeftToPostgres) {
    struct Case {
        const char* select;
    } cases[] = {{"SELECT ARRAY['a','b'] AS tags"},
                 {"SELECT ROW(1, 'x') AS pair"},
                 {"SELECT '1 day'::interval AS span"},
                 {"SELECT 1::oid AS o"},
                 {"SELECT '[1,2)'::int4range AS r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Result r = run(c.select);
        std::string out = "untouched";
        EXPECT_EQ(writeJsonRows(r.get(), out), JsonRowsStatus::UnsupportedType);
        EXPECT_EQ(out, "untouched");
    }
}

// The cap counts only the appended text, not what out already holds. With full being N characters,
// a cap of N succeeds and leaves "kept" plus full. A cap of N−1 gives TooLarge and leaves out as
// "kept".
TEST_F(JsonRows, SizeCapCountsTheWrittenText) {
    const std::string select = "SELECT i, 'row ' || i AS label FROM generate_series(1, 100) i";
    const std::string full = written(select);
    Result r = run(select);
    std::string out = "kept";
    EXPECT_EQ(writeJsonRows(r.get(), out, full.size()), JsonRowsStatus::Ok);
    EXPECT_EQ(out, "kept" + full);
    out = "kept";
    EXPECT_EQ(writeJsonRows(r.get(), out, full.size() - 1), JsonRowsStatus::TooLarge);
    EXPECT_EQ(out, "kept");
}

// Catalog spellings with type modifiers, such as (14,2), (3) and (20), are accepted. Array types,
// domains and the other listed types are refused.
TEST(JsonRowsTypes, CatalogNamesMatchTheWrittenTypes) {
    for (const char* name :
         {"uuid", "text", "numeric(14,2)", "timestamp with time zone", "timestamp(3) with time zone",
          "character varying(20)", "date", "jsonb", "boolean", "bigint", "double precision"})
        EXPECT_TRUE(jsonWritableTypeName(name)) << name;
    for (const char* name : {"text[]", "interval", "money", "bytea", "my_domain", "numeric[]", "inet"})
        EXPECT_FALSE(jsonWritableTypeName(name)) << name;
}

} // namespace
