// The per-connection statement cache: statements of ordinary length are
// prepared once and reused, very long ones run unnamed and are never kept.
#include <gtest/gtest.h>

#include <string>

#include "backend_env.h"
#include "db.h"

using namespace nv::server;

namespace {

using test::databaseUrl;

// Prepared statements of this connection's session (asked without preparing).
int preparedCount(PgConn& db) {
    return std::stoi(db.execSimple("SELECT count(*) FROM pg_prepared_statements").get(0, 0));
}

// A statement of about `length` characters that answers its parameter.
std::string statementOfLength(std::size_t length, const std::string& tag) {
    std::string sql = "SELECT $1::text AS v, '" + tag + "' AS tag /* ";
    sql.append(length > sql.size() + 3 ? length - sql.size() - 3 : 0, 'x');
    return sql + " */";
}

TEST(StatementCache, LongStatementsRunUnnamed) {
    const std::string url = databaseUrl();
    ASSERT_FALSE(url.empty()) << "NV_BACKEND_ENV must name the local backend's environment file";
    PgConn db(url);
    ASSERT_EQ(preparedCount(db), 0);
    struct Case {
        const char* name;
        std::size_t length;
        int kept; // statements prepared after running it twice, both ways
    };
    const Case cases[] = {
        {"short", 200, 2},
        {"at the bound", kMaxPreparedSqlBytes, 2},
        {"one over the bound", kMaxPreparedSqlBytes + 1, 0},
        {"a megabyte", 1024 * 1024, 0},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = statementOfLength(c.length, std::string(c.name) + " plain");
        const std::string piped = statementOfLength(c.length, std::string(c.name) + " piped");
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(db.exec(plain, {std::string("a")}).get(0, 0), "a");
            EXPECT_EQ(db.readAs("anon", "{}", "GET", piped, {std::string("b")}).get(0, 0), "b");
        }
        expected += c.kept;
        EXPECT_EQ(preparedCount(db), expected);
    }
}

} // namespace
