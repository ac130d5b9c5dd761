// The REST query language without a database: select trees, logic filters,
// in-lists, quoting, order, preferences and the nesting limits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "http.h"
#include "rest_query.h"

using namespace nv::server;

namespace {

// A select tree printed back in one canonical form: alias:name!hint!inner::cast(children).
std::string show(const std::vector<SelectItem>& items) {
    std::string out;
    for (auto& it : items) {
        if (!out.empty()) out += ",";
        if (!it.alias.empty()) out += it.alias + ":";
        if (it.kind == SelectItem::Star) out += "*";
        else out += it.name;
        if (!it.hint.empty()) out += "!" + it.hint;
        if (it.inner) out += "!inner";
        if (!it.cast.empty()) out += "::" + it.cast;
        if (it.kind == SelectItem::Embed) out += "(" + show(it.children) + ")";
    }
    return out;
}

std::string show(const Logic& l) {
    std::string out = std::string(l.negate ? "not." : "") + (l.isOr ? "or(" : "and(");
    bool first = true;
    for (auto& f : l.filters) {
        out += (first ? "" : ",") + std::string(f.negate ? "!" : "") + f.column + " " + f.op + " [" +
               f.value + "]";
        first = false;
    }
    for (auto& c : l.children) {
        out += (first ? "" : ",") + show(c);
        first = false;
    }
    return out + ")";
}

std::string nested(const std::string& open, const std::string& leaf, int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += leaf;
    for (int i = 0; i < levels; ++i) s += ")";
    return s;
}

// The error a parser throws, or "" when it parses.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RestError& e) {
        return e.code + " " + std::to_string(e.status);
    }
    return "";
}

} // namespace

TEST(RestQuery, SelectTrees) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"", "*"},
        {"*", "*"},
        {"id,name", "id,name"},
        {" id , name ", "id,name"},
        {"label:name", "label:name"},
        {"amount::text", "amount::text"},
        {"total:amount::numeric", "total:amount::numeric"},
        {"*,projects(*)", "*,projects(*)"},
        {"*,projects()", "*,projects(*)"},
        {"id,owner:workspaces!workspaces_user_id_fkey(id,studio_name)",
         "id,owner:workspaces!workspaces_user_id_fkey(id,studio_name)"},
        {"id,projects!inner(id)", "id,projects!inner(id)"},
        {"id,expenses(id,projects(id,name))", "id,expenses(id,projects(id,name))"},
        {"\"odd,name\"", "odd,name"},
        {"\"a(b\",c", "a(b,c"},
    };
    for (auto& c : cases) {
        std::vector<SelectItem> items;
        ASSERT_NO_THROW(items = parseSelect(c.input)) << c.input;
        EXPECT_EQ(show(items), c.expected) << c.input;
    }
}

TEST(RestQuery, SelectRefusals) {
    const std::string refused[] = {
        "id,,name",               // empty item
        "a(b",                    // unbalanced
        "a)b",                    // unbalanced
        "a(b)c",                  // text after )
        "\"open",                 // unbalanced quote
        "amount::money",          // cast outside the fixed set
        "data->x",                // JSON paths
        "a(b(c(d(e(f(g(h)))))))", // deeper than the embedding cap
    };
    for (auto& s : refused) EXPECT_EQ(errorOf([&] { parseSelect(s); }), "PGRST100 400") << s;
}

TEST(RestQuery, EmbeddingDepthCap) {
    EXPECT_EQ(errorOf([&] { parseSelect(nested("a(", "id", kMaxEmbedDepth)); }), "");
    EXPECT_EQ(errorOf([&] { parseSelect(nested("a(", "id", kMaxEmbedDepth + 1)); }), "PGRST100 400");
    // Siblings do not add depth.
    std::string wide = "id";
    for (int i = 0; i < 50; ++i) wide += ",e" + std::to_string(i) + "(id)";
    EXPECT_EQ(parseSelect(wide).size(), 51u);
}

TEST(RestQuery, LogicTrees) {
    struct Case {
        std::string key, value, expected;
    } cases[] = {
        {"or", "(a.eq.1,b.gt.2)", "or(a eq [1],b gt [2])"},
        {"and", "(a.eq.1,or(b.is.null,c.neq.x))", "and(a eq [1],or(b is [null],c neq [x]))"},
        {"not.or", "(a.eq.1)", "not.or(a eq [1])"},
        {"or", "(a.eq.1,not.and(b.lt.2,c.gte.3))", "or(a eq [1],not.and(b lt [2],c gte [3]))"},
        {"or", "(a.not.eq.1)", "or(!a eq [1])"},
        {"or", "(id.in.(1,2,3),name.eq.x)", "or(id in [(1,2,3)],name eq [x])"},
        {"or", "(name.eq.\"a,b)\",x.eq.y)", "or(name eq [a,b)],x eq [y])"},
        {"or", "( a.eq.1 , b.eq.2 )", "or(a eq [1],b eq [2])"},
        {"or", "(name.like.*x*)", "or(name like [*x*])"},
    };
    for (auto& c : cases) {
        Logic l;
        ASSERT_NO_THROW(l = parseLogic(c.key, c.value)) << c.value;
        EXPECT_EQ(show(l), c.expected) << c.value;
    }
}

TEST(RestQuery, LogicRefusals) {
    const std::string refused[] = {
        "a.eq.1",        // no parentheses
        "()",            // empty
        "(a.eq.1",       // unbalanced
        "(a.eq.1))",     // text after )
        "(a.eq.1,)",     // empty condition
        "(a)",           // no operator
        "(a.bogus.1)",   // unknown operator
        "(a.eq.\"open)", // unbalanced quote
        "(a.eq.1)x",     // text after )
    };
    for (auto& v : refused) EXPECT_EQ(errorOf([&] { parseLogic("or", v); }), "PGRST100 400") << v;
}

TEST(RestQuery, LogicLimits) {
    EXPECT_EQ(errorOf([&] { parseLogic("or", "(" + nested("or(", "a.eq.1", kMaxLogicDepth - 1) + ")"); }),
              "");
    EXPECT_EQ(errorOf([&] { parseLogic("or", "(" + nested("or(", "a.eq.1", kMaxLogicDepth) + ")"); }),
              "PGRST100 400");
    auto terms = [](std::size_t n) {
        std::string v = "(";
        for (std::size_t i = 0; i < n; ++i) v += (i ? ",a.eq." : "a.eq.") + std::to_string(i);
        return v + ")";
    };
    EXPECT_EQ(parseLogic("and", terms(kMaxLogicTerms)).filters.size(), kMaxLogicTerms);
    EXPECT_EQ(errorOf([&] { parseLogic("and", terms(kMaxLogicTerms + 1)); }), "PGRST100 400");
}

// A hostile query costs time in proportion to its length: 32 KB of nesting
// is refused quickly instead of recursing and copying once per level.
TEST(RestQuery, HostileNestingIsRefusedCheaply) {
    std::string select = nested("a(", "id", 16 * 1024);
    std::string logic = "(" + nested("or(", "a.eq.1", 16 * 1024) + ")";
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(errorOf([&] { parseSelect(select); }), "PGRST100 400");
        EXPECT_EQ(errorOf([&] { parseLogic("or", logic); }), "PGRST100 400");
    }
    // Generous bound: the square-law parser took seconds for one of these.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(RestQuery, InLists) {
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    } cases[] = {
        {"(1,2,3)", {"1", "2", "3"}},
        {"( a , b )", {"a", "b"}},
        {"()", {}},
        {"(\"a,b\",c)", {"a,b", "c"}},
        {"(\"say \\\"hi\\\"\")", {"say \"hi\""}},
        {"(\" padded \")", {" padded "}},
    };
    for (auto& c : cases) EXPECT_EQ(parseInList(c.input), c.expected) << c.input;
    EXPECT_EQ(errorOf([] { parseInList("1,2"); }), "PGRST100 400");
    EXPECT_EQ(errorOf([] { parseInList("(\"open)"); }), "PGRST100 400");
}

TEST(RestQuery, FiltersOrderAndLimits) {
    Filter f = parseFilterValue("name", "not.ilike.*x*");
    EXPECT_TRUE(f.negate);
    EXPECT_EQ(f.op, "ilike");
    EXPECT_EQ(f.value, "*x*");
    EXPECT_EQ(parseFilterValue("a", "eq.x.y").value, "x.y");
    EXPECT_EQ(errorOf([] { parseFilterValue("a", "eq"); }), "PGRST100 400");
    EXPECT_EQ(errorOf([] { parseFilterValue("a", "contains.x"); }), "PGRST100 400");

    auto order = parseOrder("date.desc.nullslast,\"name\".asc,id");
    ASSERT_EQ(order.size(), 3u);
    EXPECT_TRUE(order[0].desc);
    EXPECT_EQ(order[0].nulls, 2);
    EXPECT_EQ(order[1].column, "name");
    EXPECT_FALSE(order[2].desc);
    EXPECT_EQ(errorOf([] { parseOrder("a.sideways"); }), "PGRST100 400");

    const std::string badNumbers[] = {"-1", "1x", "", "99999999999999999999"};
    for (auto& v : badNumbers) EXPECT_EQ(errorOf([&] { parseNonNegative("limit", v); }), "PGRST100 400") << v;
    EXPECT_EQ(parseNonNegative("limit", "25"), 25);
}

TEST(RestQuery, QueryPartsAndPreferences) {
    auto q = parseQueryParts({{"select", "id,projects(name)"},
                              {"workspace_id", "eq.w1"},
                              {"projects.order", "name.desc"},
                              {"projects.status", "neq.cancelled"},
                              {"or", "(a.eq.1,b.eq.2)"},
                              {"limit", "10"},
                              {"offset", "5"},
                              {"apikey", "ignored"}},
                             "GET", false);
    EXPECT_EQ(show(q.select), "id,projects(name)");
    ASSERT_EQ(q.filters.size(), 1u);
    EXPECT_EQ(q.filters[0].column, "workspace_id");
    EXPECT_EQ(q.embeds["projects"].order.size(), 1u);
    EXPECT_EQ(q.embeds["projects"].filters.size(), 1u);
    EXPECT_EQ(q.logic.size(), 1u);
    EXPECT_EQ(q.limit, 10);
    EXPECT_EQ(q.offset, 5);

    auto rpc = parseQueryParts({{"ws_id", "abc"}, {"email_to_check", "a.b@example.com"}}, "GET", true);
    EXPECT_EQ(rpc.rpcArgs["ws_id"], "abc");
    EXPECT_EQ(rpc.rpcArgs["email_to_check"], "a.b@example.com");
    EXPECT_TRUE(rpc.filters.empty());

    Prefer p = parsePrefer("return=representation, count=exact,resolution=merge-duplicates,tx=rollback");
    EXPECT_EQ(p.ret, "representation");
    EXPECT_TRUE(p.countExact);
    EXPECT_EQ(p.resolution, "merge");
    EXPECT_TRUE(p.rollback);
    EXPECT_FALSE(p.missingDefault);
}

TEST(JsonLimits, NestingTable) {
    struct Case {
        std::string text;
        bool within;
    } cases[] = {
        {"{}", true},
        {"[[[[]]]]", true},
        {std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
        {std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
        {"{\"a\":\"" + std::string(500, '[') + "\"}", true},     // brackets inside a string
        {"{\"a\":\"\\\"" + std::string(500, '[') + "\"}", true}, // after an escaped quote
        {std::string(100000, '['), false},                       // unterminated hostile prefix
    };
    for (auto& c : cases) EXPECT_EQ(jsonNestingWithin(c.text), c.within) << c.text.substr(0, 40);
    EXPECT_FALSE(parseJsonLimited(std::string(200000, '[') + std::string(200000, ']')).has_value());
    EXPECT_TRUE(parseJsonLimited("{\"a\":[1,{\"b\":null}]}").has_value());
    EXPECT_FALSE(parseJsonLimited("{\"a\":").has_value());
}
