/*
 * Checks that the request builders produce exact HTTP requests without sending anything. Each
 * table case builds a request through a QueryBuilder chain, buildRpcRequest or a StorageBucket.
 * The parameterised test then compares method, encoded URL, Accept, Prefer and body byte for byte,
 * plus a JSON Content-Type for JSON bodies. Each case name, reduced to letters, digits and
 * underscores, becomes its test name. Two further tests check a bucket's public URL and the
 * headers of an upload.
 */
#include "nv/backend/postgrest.h"
#include "nv/backend/storage.h"

#include <QDate>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace nv::backend;

namespace {

const QUrl kRest(QStringLiteral("http://127.0.0.1:54321/rest/v1"));
const QUrl kStorage(QStringLiteral("http://127.0.0.1:54321/storage/v1"));
const QByteArray kBase = "http://127.0.0.1:54321/rest/v1/";

// Requests are only built here, never sent, so the builder is given null pointers for its first
// two arguments.
QueryBuilder from(const QString& table) { return QueryBuilder(nullptr, nullptr, kRest, table); }

struct Case {
    const char* name;
    std::function<HttpRequest()> build;
    QByteArray method;
    // Compared against QUrl::toEncoded, so every percent-escape must match exactly.
    QByteArray url;
    QByteArray accept; // empty: no Accept header expected
    QByteArray prefer; // empty: no Prefer header expected
    QByteArray body;
};

// In select, spaces are dropped outside quotes and kept, encoded, inside them. range(20, 29) is
// inclusive, giving offset 20 and limit 10, and a second limit replaces the first. Null placement
// in order is appended as nullsfirst or nullslast. An embedded table's order is sent as
// items.order. Single changes only the Accept header, while Count turns the request into a HEAD
// asking for an exact count.
const Case kCases[] = {
    {"select with embedding, filter and order",
     [] {
         return from("expenses")
             .select("*, projects(name)")
             .eq("workspace_id", "w1")
             .order("date", false)
             .buildRequest();
     },
     "GET", kBase + "expenses?select=*,projects(name)&workspace_id=eq.w1&order=date.desc", "application/json",
     "", ""},
    {"quoted column names keep their spaces",
     [] { return from("t").select("id, \"my col\"").buildRequest(); }, "GET",
     kBase + "t?select=id,%22my%20col%22", "application/json", "", ""},
    {"in list quotes reserved characters and escapes quotes",
     [] {
         // The expected list holds plain only once, so a repeated value is sent a single time at
         // its first place. Commas inside quoted values stay unencoded, and quotes are escaped
         // with a backslash.
         return from("t")
             .select()
             .in("name", {QStringLiteral("a,b"), QStringLiteral("plain"), QStringLiteral("x(y)"),
                          QStringLiteral("say \"hi\""), QStringLiteral("plain")})
             .buildRequest();
     },
     "GET", kBase + "t?select=*&name=in.(%22a,b%22,plain,%22x(y)%22,%22say%20%5C%22hi%5C%22%22)",
     "application/json", "", ""},
    {"in list of numbers is not quoted",
     [] {
         // Numbers go into an in list as they print, without quotes.
         return from("t").select("id").in("n", {1, 2.5, 30}).buildRequest();
     },
     "GET", kBase + "t?select=id&n=in.(1,2.5,30)", "application/json", "", ""},
    {"query delimiters inside values are encoded",
     [] { return from("t").select().eq("note", "a&b=c+d#e%f").buildRequest(); }, "GET",
     kBase + "t?select=*&note=eq.a%26b%3Dc%2Bd%23e%25f", "application/json", "", ""},
    {"non-ASCII text is UTF-8 percent-encoded",
     [] { return from("t").select().eq("name", QStringLiteral("Ayşe Örnek")).buildRequest(); }, "GET",
     kBase + "t?select=*&name=eq.Ay%C5%9Fe%20%C3%96rnek", "application/json", "", ""},
    {"typed values: null, booleans, numbers, dates",
     [] {
         // An empty QVariant becomes is.null, booleans become true or false, and a QDate becomes
         // its ISO day. A qint64 above 2^53 stays exact, which it would not if passed through a
         // double.
         return from("t")
             .select()
             .is("deleted_at", QVariant())
             .eq("active", true)
             .gt("amount", 12.5)
             .lte("n", 3)
             .neq("d", QDate(2024, 3, 9))
             .lt("x", -1)
             .gte("big", qint64(9007199254740993LL))
             .buildRequest();
     },
     "GET",
     kBase + "t?select=*&deleted_at=is.null&active=eq.true&amount=gt.12.5&n=lte.3"
             "&d=neq.2024-03-09&x=lt.-1&big=gte.9007199254740993",
     "application/json", "", ""},
    {"like and ilike patterns",
     [] {
         // In a like pattern, % is encoded as %25 while _ is left as is.
         return from("workspaces")
             .select("id")
             .eq("user_id", "u1")
             .ilike("studio_name", "Brightmoss Interactive")
             .like("code", "A%_")
             .buildRequest();
     },
     "GET",
     kBase + "workspaces?select=id&user_id=eq.u1&studio_name=ilike.Brightmoss%20Interactive"
             "&code=like.A%25_",
     "application/json", "", ""},
    {"several orders with null placement",
     [] { return from("t").select().order("a", true, true).order("b", false, false).buildRequest(); }, "GET",
     kBase + "t?select=*&order=a.asc.nullsfirst,b.desc.nullslast", "application/json", "", ""},
    {"order of an embedded table",
     [] { return from("t").select("*, items(*)").order("pos", true, {}, "items").buildRequest(); }, "GET",
     kBase + "t?select=*,items(*)&items.order=pos.asc", "application/json", "", ""},
    {"range sets offset and limit; a later limit replaces",
     [] { return from("t").select().range(20, 29).buildRequest(); }, "GET",
     kBase + "t?select=*&offset=20&limit=10", "application/json", "", ""},
    {"limit", [] { return from("t").select().limit(5).limit(7).buildRequest(); }, "GET",
     kBase + "t?select=*&limit=7", "application/json", "", ""},
    {"single asks for one object",
     [] { return from("t").select().eq("id", "1").buildRequest(FilterBuilder::Shape::Single); }, "GET",
     kBase + "t?select=*&id=eq.1", "application/vnd.pgrst.object+json", "", ""},
    {"maybeSingle reads a list and checks it here",
     [] { return from("t").select().eq("id", "1").buildRequest(FilterBuilder::Shape::MaybeSingle); }, "GET",
     kBase + "t?select=*&id=eq.1", "application/json", "", ""},
    {"count is a HEAD with an exact count",
     [] { return from("t").select("id").eq("w", "1").buildRequest(FilterBuilder::Shape::Count); }, "HEAD",
     kBase + "t?select=id&w=eq.1", "application/json", "count=exact", ""},
    {"insert one row without returning it",
     [] {
         // Without a chained select the insert asks for return=minimal. Body keys come out sorted,
         // so amount precedes title.
         return from("expenses").insert(QJsonObject{{"title", "Art"}, {"amount", 1250.5}}).buildRequest();
     },
     "POST", kBase + "expenses", "application/json", "return=minimal", R"({"amount":1250.5,"title":"Art"})"},
    {"insert one row returning it",
     [] {
         return from("expenses").insert(QJsonObject{{"title", "Art"}}).select().buildRequest();
     },
     "POST", kBase + "expenses?select=*", "application/json", "return=representation", R"({"title":"Art"})"},
    {"insert many rows names every column",
     [] {
         // Several rows get columns= listing every key used by any row, together with
         // missing=default, so a row lacking a column takes that column's default.
         return from("t").insert(QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"b", 2}}}).buildRequest();
     },
     "POST", kBase + "t?columns=a,b", "application/json", "return=minimal,missing=default",
     R"([{"a":1},{"b":2}])"},
    {"update always returns the changed rows",
     [] {
         // Filters after update go into the query, and Prefer asks for the changed rows even
         // though select is never called.
         return from("expenses")
             .update(QJsonObject{{"amount", 10}})
             .eq("id", "e1")
             .eq("workspace_id", "w1")
             .buildRequest();
     },
     "PATCH", kBase + "expenses?id=eq.e1&workspace_id=eq.w1", "application/json", "return=representation",
     R"({"amount":10})"},
    {"update with selected columns",
     [] {
         // A select placed after the filters follows them in the query, in call order.
         return from("t").update(QJsonObject{{"a", 1}}).eq("id", 3).select("id").buildRequest();
     },
     "PATCH", kBase + "t?id=eq.3&select=id", "application/json", "return=representation", R"({"a":1})"},
    {"delete always returns the deleted rows",
     [] { return from("workspaces").remove().eq("id", "w9").buildRequest(); }, "DELETE",
     kBase + "workspaces?id=eq.w9", "application/json", "return=representation", ""},
    {"upsert with on-conflict columns",
     [] {
         // The conflict columns go into on_conflict with merge-duplicates; with no select, nothing
         // is returned.
         return from("studio_dropdown_options")
             .upsert(QJsonObject{{"workspace_id", "w1"}, {"dropdown_type", "currency"}},
                     "workspace_id,dropdown_type")
             .buildRequest();
     },
     "POST", kBase + "studio_dropdown_options?on_conflict=workspace_id,dropdown_type", "application/json",
     "resolution=merge-duplicates,return=minimal", R"({"dropdown_type":"currency","workspace_id":"w1"})"},
    {"upsert ignoring duplicates, returning rows",
     [] {
         // The third argument switches to ignore-duplicates; empty conflict columns leave
         // on_conflict out of the query.
         return from("t").upsert(QJsonObject{{"id", 1}}, {}, true).select("id").buildRequest();
     },
     "POST", kBase + "t?select=id", "application/json", "resolution=ignore-duplicates,return=representation",
     R"({"id":1})"},
    {"procedure call",
     [] {
         // Procedure calls post their arguments as JSON to rpc/ followed by the name, with no
         // Prefer header.
         return buildRpcRequest(kRest, "check_user_auth_status", QJsonObject{{"email_to_check", "a@b.co"}});
     },
     "POST", kBase + "rpc/check_user_auth_status", "application/json", "", R"({"email_to_check":"a@b.co"})"},
    {"storage upload",
     [] {
         // The leading and doubled slashes of the path are dropped and each segment is
         // percent-encoded. The raw bytes become the body, with no Accept or Prefer header.
         return StorageBucket(nullptr, kStorage, "receipts")
             .buildUpload("/w1//e 1.png", "PNG", "image/png", true);
     },
     "POST", "http://127.0.0.1:54321/storage/v1/object/receipts/w1/e%201.png", "", "", "PNG"},
    {"storage remove",
     [] {
         // Every path is sent under prefixes in a single DELETE on the bucket.
         return StorageBucket(nullptr, kStorage, "receipts").buildRemove({"w1/a.png", "b.pdf"});
     },
     "DELETE", "http://127.0.0.1:54321/storage/v1/object/receipts", "", "",
     R"({"prefixes":["w1/a.png","b.pdf"]})"},
    {"storage signed address",
     [] { return StorageBucket(nullptr, kStorage, "receipts").buildSignedUrl("w1/a.png", 60); }, "POST",
     "http://127.0.0.1:54321/storage/v1/object/sign/receipts/w1/a.png", "", "", R"({"expiresIn":60})"},
    {"storage authenticated download",
     [] { return StorageBucket(nullptr, kStorage, "receipts").buildDownload("w1/a b.png"); }, "GET",
     "http://127.0.0.1:54321/storage/v1/object/authenticated/receipts/w1/a%20b.png", "", "", ""},
};

// Test listings show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class QueryBuilderTable : public ::testing::TestWithParam<Case> {};

TEST_P(QueryBuilderTable, BuildsExactRequest) {
    const Case& c = GetParam();
    const HttpRequest r = c.build();
    EXPECT_EQ(r.method.toStdString(), c.method.toStdString());
    EXPECT_EQ(r.url.toEncoded().toStdString(), c.url.toStdString());
    EXPECT_EQ(r.header("Accept").toStdString(), c.accept.toStdString());
    EXPECT_EQ(r.header("Prefer").toStdString(), c.prefer.toStdString());
    EXPECT_EQ(r.body.toStdString(), c.body.toStdString());
    // The upload body is not JSON, so its content type is checked in the separate upload test at
    // the end instead.
    if (!c.body.isEmpty() && c.body != "PNG")
        EXPECT_EQ(r.header("Content-Type").toStdString(), "application/json");
}

// gtest names allow only letters, digits and underscores, so every other character of the case
// name becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Shapes, QueryBuilderTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// A space and # in a segment are encoded as %20 and %23, so the # is not taken as the start of a
// fragment.
TEST(StorageUrls, PublicAddressEncodesEachSegment) {
    const StorageBucket b(nullptr, kStorage, "receipts");
    EXPECT_EQ(b.getPublicUrl("w1/fatura #3.pdf").toEncoded().toStdString(),
              "http://127.0.0.1:54321/storage/v1/object/public/receipts/w1/fatura%20%233.pdf");
}

// The given content type is sent unchanged, and the upsert flag travels as the text of the
// x-upsert header.
TEST(StorageUrls, UploadCarriesTypeAndUpsertFlag) {
    const StorageBucket b(nullptr, kStorage, "receipts");
    const HttpRequest r = b.buildUpload("a.png", "x", "image/png", false);
    EXPECT_EQ(r.header("Content-Type"), "image/png");
    EXPECT_EQ(r.header("x-upsert"), "false");
}

} // namespace
