// The live list of a studio with the account's store: rows from the store at once, then
// only what changed (rows with a newer version, recorded deletions), written back; a full
// read when the rights changed, the checkpoint is past the deletion records' retention or
// nothing is stored; the stored rows stay when the backend cannot be reached.
#include <nv_test/fake_transport.h>

#include "core/records/account_store.h"
#include "core/records/studio_row_stream.h"

#include <nv/backend/supabase_client.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace nv;
using namespace nv::backend;
using namespace nv::backend::test;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QJsonObject expense(const QString& id, double amount, const QString& version) {
    return {{"id", id},
            {"workspace_id", "w1"},
            {"amount", amount},
            {"date", "2026-12-01"},
            {"updated_at", version}};
}

QByteArray array(const QList<QJsonObject>& rows) {
    QJsonArray a;
    for (const auto& r : rows) a.append(r);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QStringList ids(const QList<QJsonObject>& rows) {
    QStringList out;
    for (const auto& r : rows) out.append(r.value("id").toString());
    out.sort();
    return out;
}

// A backend with one studio's expenses, a clock and a record of deletions.
struct Backend {
    QList<QJsonObject> rows;
    QList<QJsonObject> deletions; // {id, row_id, table_name, workspace_id, deleted_at}
    QString now = "2026-12-18T12:00:00.000000+00:00";
    bool reachable = true;
    int fullReads = 0;
    int changeReads = 0;
    QStringList changeFilters;

    HttpResponse answer(const HttpRequest& r) {
        if (!reachable) throw BackendError(ErrorKind::Connection, Service::Rest, "Connection refused");
        const QUrlQuery q(r.url);
        const QString path = r.url.path();
        if (path == "/rest/v1/rpc/sync_clock")
            return json(
                200, QJsonDocument(
                         QJsonObject{{"now", now}, {"retention_days", 30}, {"max_transaction_seconds", 600}})
                         .toJson());
        if (path == "/rest/v1/expenses") {
            const QString since = q.queryItemValue("updated_at", QUrl::FullyDecoded);
            if (since.isEmpty()) {
                ++fullReads;
                return json(200, array(rows));
            }
            ++changeReads;
            changeFilters.append(since);
            const QString from = since.mid(4); // "gte.<time>"
            QList<QJsonObject> changed;
            for (const auto& row : rows)
                if (row.value("updated_at").toString() >= from) changed.append(row);
            return json(200, array(changed));
        }
        if (path == "/rest/v1/deleted_rows") {
            QJsonArray out;
            for (const auto& d : deletions)
                out.append(QJsonObject{{"id", d.value("id")}, {"row_id", d.value("row_id")}});
            return json(200, QJsonDocument(out).toJson(QJsonDocument::Compact));
        }
        return json(404, R"({"message":"not found"})");
    }
};

struct Fixture {
    Backend backend;
    std::shared_ptr<FakeTransport> transport =
        std::make_shared<FakeTransport>([this](const HttpRequest& r) { return backend.answer(r); });
    state::Value<std::shared_ptr<SupabaseClient>> client{nullptr};
    state::Value<std::optional<User>> user{std::nullopt};
    state::Value<QString> studio{QString()};
    std::unique_ptr<AccountStore> account;

    Fixture() {
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        // No realtime server: lists follow the reads alone.
        client.set(std::make_shared<SupabaseClient>(QUrl("http://127.0.0.1:9"), "anon-key", o));
        User u;
        u.id = "u1";
        u.raw = QJsonObject{{"id", "u1"}};
        user.set(u);
        account = std::make_unique<AccountStore>(client, user, AccountStore::Options{"-"});
        account->access.set("owner");
    }

    // A live list as a screen sees it: every delivery, the first one included.
    struct Opened {
        std::unique_ptr<StudioRowStream> stream;
        QList<QList<QJsonObject>> deliveries;
        QStringList failures;
    };
    // As the program does: the lists exist before the account's studio is known.
    std::unique_ptr<Opened> open() {
        studio.set(QString());
        auto o = std::make_unique<Opened>();
        o->stream = std::make_unique<StudioRowStream>(StudioRowStream::Shape{"expenses", "date", false},
                                                      client, studio);
        auto* opened = o.get();
        QObject::connect(o->stream.get(), &StudioRowStream::rowsChanged,
                         [opened](const QList<QJsonObject>& rows) { opened->deliveries.append(rows); });
        QObject::connect(o->stream.get(), &StudioRowStream::failed,
                         [opened](const QString& m) { opened->failures.append(m); });
        o->stream->useStore(account.get());
        studio.set("w1");
        return o;
    }
};

} // namespace

TEST(StudioRowStreamStore, StartsFromTheStoreAndReadsOnlyWhatChanged) {
    Fixture f;
    f.backend.rows = {expense("a", 10, "2026-12-18T11:00:00+00:00"),
                      expense("b", 20, "2026-12-18T11:00:00+00:00"),
                      expense("c", 30, "2026-12-18T11:30:00+00:00")};
    {
        auto first = f.open();
        ASSERT_TRUE(waitUntil([&] { return !first->deliveries.isEmpty(); }));
        EXPECT_EQ(f.backend.fullReads, 1); // nothing stored: the whole list
        EXPECT_EQ(ids(first->deliveries.last()), QStringList({"a", "b", "c"}));
        first->stream->flush();
        EXPECT_TRUE(f.account->lastSynced.peek().has_value());
    }

    // While the program was closed: one row changed, one added, one deleted.
    f.backend.now = "2026-12-18T13:00:00.000000+00:00";
    f.backend.rows = {expense("a", 10, "2026-12-18T11:00:00+00:00"),
                      expense("b", 25, "2026-12-18T12:40:00+00:00"),
                      expense("d", 40, "2026-12-18T12:45:00+00:00")};
    f.backend.deletions = {QJsonObject{{"id", 7}, {"row_id", "c"}}};

    auto second = f.open();
    // The stored rows are shown before any answer.
    ASSERT_FALSE(second->deliveries.isEmpty());
    EXPECT_TRUE(second->stream->showsStoredRows());
    EXPECT_EQ(ids(second->deliveries.first()), QStringList({"a", "b", "c"}));
    ASSERT_TRUE(waitUntil([&] { return second->deliveries.size() >= 2; }));
    EXPECT_EQ(ids(second->deliveries.last()), QStringList({"a", "b", "d"}));
    EXPECT_EQ(f.backend.fullReads, 1);
    EXPECT_EQ(f.backend.changeReads, 1);
    // From the first read's clock less the longest a write may take to commit, so a write
    // that committed after that read but started before it is read now.
    ASSERT_EQ(f.backend.changeFilters.size(), 1);
    EXPECT_EQ(f.backend.changeFilters.first().toStdString(), "gte.2026-12-18T11:50:00.000Z");
    for (const auto& row : second->deliveries.last()) {
        if (row.value("id") == "b") EXPECT_EQ(row.value("amount").toDouble(), 25);
    }

    // What the store holds now equals the server's rows.
    second->stream->flush();
    const auto stored = f.account->store.peek()->list("expenses", "w1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(ids(stored->rows), QStringList({"a", "b", "d"}));
}

TEST(StudioRowStreamStore, OtherRightsOrAnOldCheckpointReadEverything) {
    for (const char* why : {"rights", "retention"}) {
        SCOPED_TRACE(why);
        Fixture f;
        f.backend.rows = {expense("a", 10, "2026-12-18T11:00:00+00:00")};
        {
            auto first = f.open();
            ASSERT_TRUE(waitUntil([&] { return !first->deliveries.isEmpty(); }));
            first->stream->flush();
        }
        if (QByteArray(why) == "rights") f.account->access.set("member");
        else f.backend.now = "2027-02-01T00:00:00.000000+00:00"; // past 30 days of deletion records
        // A row the account may no longer read is simply absent from the answer.
        f.backend.rows = {expense("z", 1, "2026-12-18T11:00:00+00:00")};
        auto second = f.open();
        ASSERT_TRUE(waitUntil([&] { return second->deliveries.size() >= 2; }));
        EXPECT_EQ(f.backend.fullReads, 2);
        EXPECT_EQ(f.backend.changeReads, 0);
        EXPECT_EQ(ids(second->deliveries.last()), QStringList({"z"}));
        second->stream->flush();
        EXPECT_EQ(ids(f.account->store.peek()->list("expenses", "w1")->rows), QStringList({"z"}));
    }
}

TEST(StudioRowStreamStore, OfflineTheStoredRowsStay) {
    Fixture f;
    f.backend.rows = {expense("a", 10, "2026-12-18T11:00:00+00:00")};
    {
        auto first = f.open();
        ASSERT_TRUE(waitUntil([&] { return !first->deliveries.isEmpty(); }));
    } // closing writes what it holds
    f.backend.reachable = false;
    auto second = f.open();
    ASSERT_EQ(second->deliveries.size(), 1);
    EXPECT_EQ(ids(second->deliveries.first()), QStringList({"a"}));
    waitUntil([&] { return f.transport->requests.size() >= 3; }, 300);
    EXPECT_TRUE(second->failures.isEmpty());
    EXPECT_TRUE(second->stream->showsStoredRows());
}
