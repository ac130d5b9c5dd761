// A change stream end to end against a scripted Phoenix socket and a scripted REST
// endpoint: join shape, changes applied without re-reading, heartbeat, reconnect with a
// full re-read, token push.
#include <nv_test/fake_transport.h>

#include "nv/backend/supabase_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <functional>

using namespace nv::backend;
using namespace nv::backend::test;

namespace {

// Pumps the Qt event loop in 20 ms slices until the predicate holds or the deadline passes, then
// checks the predicate once more so a condition met during the last slice still counts. With a
// predicate that is always false it acts as a timed wait that still delivers socket and timer
// events.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Speaks just enough of the Phoenix protocol: replies ok to joins and heartbeats.
struct FakePhoenix {
    QWebSocketServer server{"fake", QWebSocketServer::NonSecureMode};
    QWebSocket* peer = nullptr;
    QList<QJsonObject> received;
    // Captured when a connection arrives, so tests can check the path and query string the client
    // opened the socket with.
    QUrl lastRequestUrl;
    // Counts accepted sockets; the reconnect step waits for this to reach 2.
    int connections = 0;

    FakePhoenix() {
        // Binds a free loopback port; tests read serverPort() to build the client's base URL.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            ++connections;
            lastRequestUrl = peer->requestUrl();
            QObject::connect(peer, &QWebSocket::textMessageReceived, [this](const QString& t) {
                const QJsonObject m = QJsonDocument::fromJson(t.toUtf8()).object();
                received.append(m);
                const QString ev = m.value("event").toString();
                // Join and heartbeat get an ok reply with an empty postgres_changes list. Any
                // other event, such as access_token, is only recorded.
                if (ev == "phx_join" || ev == "heartbeat")
                    reply(m, QJsonObject{{"postgres_changes", QJsonArray{}}});
            });
        });
    }
    // The reply reuses the request's topic and ref, which is how a Phoenix client matches a reply
    // to its push.
    void reply(const QJsonObject& to, const QJsonObject& response) {
        send(QJsonObject{{"topic", to.value("topic")},
                         {"event", "phx_reply"},
                         {"payload", QJsonObject{{"status", "ok"}, {"response", response}}},
                         {"ref", to.value("ref")}});
    }
    // Sends one compact JSON text frame to the current peer, so it can only be called after a
    // connection has arrived.
    void send(const QJsonObject& m) {
        peer->sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    }
    QList<QJsonObject> messages(const QString& event) const {
        QList<QJsonObject> out;
        for (const auto& m : received)
            if (m.value("event").toString() == event) out.append(m);
        return out;
    }
    // Takes the last join, so after a reconnect the change events go to the topic that was joined
    // most recently.
    QString joinedTopic() const {
        const auto joins = messages("phx_join");
        return joins.isEmpty() ? QString() : joins.last().value("topic").toString();
    }
    // Wraps a record in a postgres_changes event for the expenses table with typed columns, so the
    // client's conversion of string values, such as a numeric amount, can be observed. For DELETE
    // the key travels in old.
    void change(const char* type, const char* record, const char* old = "{}") {
        const QJsonObject data{
            {"type", type},
            {"schema", "public"},
            {"table", "expenses"},
            {"commit_timestamp", "2024-01-01T00:00:00Z"},
            {"columns",
             QJsonDocument::fromJson(
                 R"([{"name":"id","type":"uuid"},{"name":"amount","type":"numeric"},{"name":"date","type":"date"},{"name":"workspace_id","type":"uuid"}])")
                 .array()},
            {"record", QJsonDocument::fromJson(record).object()},
            {"old_record", QJsonDocument::fromJson(old).object()},
            {"errors", QJsonValue::Null}};
        // The event carries one binding id and a null ref, as a server-initiated event would,
        // rather than being a reply.
        send(QJsonObject{{"topic", joinedTopic()},
                         {"event", "postgres_changes"},
                         {"payload", QJsonObject{{"ids", QJsonArray{1}}, {"data", data}}},
                         {"ref", QJsonValue::Null}});
    }
};

// Reduces rows to their ids as text for compact order checks; a non-string id becomes an empty
// string.
QStringList idsOf(const QList<QJsonObject>& rows) {
    QStringList out;
    for (const auto& r : rows) out.append(r.value("id").toString());
    return out;
}

// The stages run in order and share state: the baseline read count, the signed-in token and the
// held rows all carry over into the reconnect stage at the end.
TEST(RealtimeStream, FullReadThenChangesThenReconnect) {
    FakePhoenix phoenix;
    ASSERT_TRUE(phoenix.server.isListening());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(phoenix.server.serverPort()));

    // Counts table reads, so later steps can prove that change events are applied without another
    // read.
    int restReads = 0;
    // Captured by reference, so reassigning it before the reconnect changes what the next full
    // read returns. a's date is later than b's, so descending order gives a, b.
    QByteArray rows = R"([{"id":"a","workspace_id":"w1","date":"2024-03-01","amount":10},
                          {"id":"b","workspace_id":"w1","date":"2024-01-01","amount":20}])";
    // Routes by path. Table reads return the current rows, the token endpoint returns a session
    // whose access token is AT-USER, and any other path gets a 404.
    auto transport = std::make_shared<FakeTransport>([&](const HttpRequest& r) {
        if (r.url.path() == "/rest/v1/expenses") {
            ++restReads;
            return json(200, rows);
        }
        if (r.url.path() == "/auth/v1/token")
            return json(
                200,
                R"({"access_token":"AT-USER","refresh_token":"R","expires_in":3600,"user":{"id":"u1"}})");
        return json(404, "{}");
    });
    ClientOptions o;
    o.transport = transport;
    o.sessionStore = std::make_shared<MemorySessionStore>();
    SupabaseClient client(url, "anon-key", o);
    RealtimeClient::Timing timing;
    // Short heartbeat and reconnect delays keep every stage well inside waitUntil's five-second
    // default.
    timing.heartbeatMs = 150;
    timing.reconnectAfterMs = {50, 100};
    client.realtime().setTiming(timing);

    QList<QList<QJsonObject>> deliveries;
    // The stream is keyed by id, filtered to workspace w1 and ordered by date descending. The test
    // owns the pointer that listen() returns.
    std::unique_ptr<RowStream> stream(
        client.from("expenses").stream({"id"}).eq("workspace_id", "w1").order("date", false).listen());
    QObject::connect(stream.get(), &RowStream::rowsChanged,
                     [&](const QList<QJsonObject>& r) { deliveries.append(r); });

    // The socket address and the join.
    ASSERT_TRUE(waitUntil([&] { return !phoenix.messages("phx_join").isEmpty(); }));
    EXPECT_EQ(phoenix.lastRequestUrl.path().toStdString(), "/realtime/v1/websocket");
    EXPECT_EQ(QUrlQuery(phoenix.lastRequestUrl).queryItemValue("apikey").toStdString(), "anon-key");
    EXPECT_EQ(QUrlQuery(phoenix.lastRequestUrl).queryItemValue("vsn").toStdString(), "1.0.0");
    const QJsonObject join = phoenix.messages("phx_join").first();
    EXPECT_TRUE(join.value("topic").toString().startsWith("realtime:"));
    const QJsonObject binding = join.value("payload")
                                    .toObject()
                                    .value("config")
                                    .toObject()
                                    .value("postgres_changes")
                                    .toArray()
                                    .first()
                                    .toObject();
    EXPECT_EQ(binding.value("event").toString().toStdString(), "*");
    EXPECT_EQ(binding.value("schema").toString().toStdString(), "public");
    EXPECT_EQ(binding.value("table").toString().toStdString(), "expenses");
    EXPECT_EQ(binding.value("filter").toString().toStdString(), "workspace_id=eq.w1");
    // The join must carry a join_ref equal to its own ref.
    EXPECT_EQ(join.value("join_ref"), join.value("ref"));

    // After the join the complete list arrives, in the requested order.
    ASSERT_TRUE(waitUntil([&] { return stream->status() == RowStream::Status::Ready && restReads >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return !deliveries.isEmpty(); }));
    EXPECT_EQ(idsOf(stream->rows()), QStringList({"a", "b"}));
    // The most recent request is the table read, so its query must carry both the filter and the
    // order.
    const HttpRequest& read = transport->requests.last();
    EXPECT_TRUE(read.url.toString().contains("workspace_id=eq.w1"));
    // After the date order comes id.asc, so rows with equal dates have a fixed order.
    EXPECT_TRUE(read.url.toString().contains("order=date.desc,id.asc"));
    // The stream may read once on start and again after the join; waiting lets both finish before
    // the baseline count is taken.
    waitUntil([&] { return false; }, 100); // let any second read (start + join) settle
    const int readsAfterStart = restReads;

    // Changes are applied to the held list, without reading the table again.
    const int before = deliveries.size();
    // c's date falls between a's and b's, so c lands in the middle. Its amount arrives as a string
    // and must come out as a double, because the column type is numeric.
    phoenix.change("INSERT", R"({"id":"c","workspace_id":"w1","date":"2024-02-01","amount":"1250.00"})");
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() > before; }));
    EXPECT_EQ(idsOf(deliveries.last()), QStringList({"a", "c", "b"}));
    EXPECT_TRUE(deliveries.last().at(1).value("amount").isDouble());
    EXPECT_DOUBLE_EQ(deliveries.last().at(1).value("amount").toDouble(), 1250.0);
    // The UPDATE gives b the latest date, which moves it to the front. The DELETE removes a by the
    // key in the old record. That leaves b, c.
    phoenix.change("UPDATE", R"({"id":"b","workspace_id":"w1","date":"2024-04-01","amount":"20"})");
    phoenix.change("DELETE", "{}", R"({"id":"a"})");
    ASSERT_TRUE(waitUntil([&] { return idsOf(stream->rows()) == QStringList({"b", "c"}); }));
    EXPECT_EQ(restReads, readsAfterStart);

    // Heartbeats go to the phoenix topic.
    ASSERT_TRUE(waitUntil([&] { return !phoenix.messages("heartbeat").isEmpty(); }));
    // Heartbeats use the phoenix topic, not the channel topic that change events use.
    EXPECT_EQ(phoenix.messages("heartbeat").first().value("topic").toString().toStdString(), "phoenix");

    // A new token is pushed to the joined channel.
    test::wait(client.auth().signInWithPassword("a@b.co", "pw"));
    ASSERT_TRUE(waitUntil([&] { return !phoenix.messages("access_token").isEmpty(); }));
    EXPECT_EQ(phoenix.messages("access_token")
                  .last()
                  .value("payload")
                  .toObject()
                  .value("access_token")
                  .toString()
                  .toStdString(),
              "AT-USER");

    // The server goes away: the client reconnects, rejoins with the token and reads everything.
    rows = R"([{"id":"z","workspace_id":"w1","date":"2024-05-01","amount":1}])";
    const int joinsBefore = phoenix.messages("phx_join").size();
    // Closing from the server side should start the client's reconnect after the reconnectAfterMs
    // delays.
    phoenix.peer->close();
    ASSERT_TRUE(waitUntil(
        [&] { return phoenix.connections == 2 && phoenix.messages("phx_join").size() > joinsBefore; }));
    EXPECT_EQ(phoenix.messages("phx_join")
                  .last()
                  .value("payload")
                  .toObject()
                  .value("access_token")
                  .toString()
                  .toStdString(),
              "AT-USER");
    // The held list is replaced by the re-read rather than merged with it, so only z remains.
    ASSERT_TRUE(waitUntil([&] { return idsOf(stream->rows()) == QStringList({"z"}); }));
    EXPECT_GT(restReads, readsAfterStart);
}

// A change event that arrives while a slow full read is still pending must survive the stale
// answer of that read.
TEST(RealtimeStream, AChangeDuringAFullReadIsNotLost) {
    FakePhoenix phoenix;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(phoenix.server.serverPort()));
    // Flipped in the middle of the slow read to model an insert that commits after that read has
    // taken its snapshot.
    bool inserted = false; // the database state each read sees
    int reads = 0;
    auto transport = std::make_shared<FakeTransport>([&](const HttpRequest&) {
        ++reads;
        return json(200, inserted ? R"([{"id":"a","workspace_id":"w1"},{"id":"b","workspace_id":"w1"}])"
                                  : R"([{"id":"a","workspace_id":"w1"}])");
    });
    ClientOptions o;
    o.transport = transport;
    o.sessionStore = std::make_shared<MemorySessionStore>();
    SupabaseClient client(url, "anon-key", o);
    std::unique_ptr<RowStream> stream(client.from("expenses").stream().eq("workspace_id", "w1").listen());
    ASSERT_TRUE(waitUntil([&] { return !phoenix.messages("phx_join").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return stream->status() == RowStream::Status::Ready; }));
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(idsOf(stream->rows()), QStringList({"a"}));

    // A slow read starts from the old state; the insert happens and its event arrives
    // before that read answers.
    transport->delay = std::chrono::milliseconds(300);
    const int readsBefore = reads;
    stream->reload();
    // Waiting until the read has been issued guarantees it was served while inserted was still
    // false.
    ASSERT_TRUE(waitUntil([&] { return reads == readsBefore + 1; }));
    inserted = true;
    phoenix.change("INSERT", R"({"id":"b","workspace_id":"w1"})");
    ASSERT_TRUE(waitUntil([&] { return idsOf(stream->rows()) == QStringList({"a", "b"}); }));
    // Exactly two reads since the reload: the slow one, which sees only a, and one more that sees
    // a and b.
    EXPECT_EQ(reads, readsBefore + 2);
}

// The server answers at most its row cap per read (here the page size): a longer list is
// read page by page in the stream's order, and a page that comes back short ends the read.
TEST(RealtimeStream, ALongListIsReadInPages) {
    constexpr int kPage = RowStream::kPageRows;
    // The totals cover an empty table, one short of a page, exactly a page (the end is only known
    // from a following empty page) and two full pages plus a partial one.
    for (const int total : {0, kPage - 1, kPage, 2 * kPage + 500}) {
        SCOPED_TRACE(total);
        FakePhoenix phoenix;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(phoenix.server.serverPort()));
        QList<int> offsets;
        auto transport = std::make_shared<FakeTransport>([&](const HttpRequest& r) {
            const QUrlQuery q(r.url);
            const int offset = q.queryItemValue("offset").toInt();
            // Caps the limit at kPage, as a server row cap would, so a request for more rows still
            // gets at most one page.
            const int limit =
                q.hasQueryItem("limit") ? std::min(q.queryItemValue("limit").toInt(), kPage) : kPage;
            offsets << offset;
            QJsonArray rows;
            // Ids are zero-padded to five digits, so their text order matches their numeric order;
            // for example, total 3 at offset 0 yields r00000, r00001 and r00002.
            for (int i = offset; i < std::min(total, offset + limit); ++i)
                rows.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0'))},
                                        {"workspace_id", "w1"}});
            return json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        });
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        SupabaseClient client(url, "anon-key", o);
        std::unique_ptr<RowStream> stream(client.from("expenses").stream().eq("workspace_id", "w1").listen());
        ASSERT_TRUE(waitUntil([&] { return stream->status() == RowStream::Status::Ready; }));
        waitUntil([] { return false; }, 150); // the read after the join settles too

        ASSERT_EQ(stream->rows().size(), total);
        if (total > 0) {
            EXPECT_EQ(stream->rows().first().value("id").toString(), QStringLiteral("r00000"));
            EXPECT_EQ(stream->rows().last().value("id").toString(),
                      QStringLiteral("r%1").arg(total - 1, 5, 10, QLatin1Char('0')));
        }
        QList<int> onePass;
        // One pass reads at 0, kPage, 2·kPage and so on while the offset is at most total. For
        // total = kPage that gives 0 and kPage, and the empty second page ends the read. For total
        // = kPage−1 it gives only 0.
        for (int offset = 0; offset <= total; offset += kPage) onePass << offset;
        // The last read is one whole pass (an earlier one may have been cut short by the read
        // the join asked for), and no read goes past the first short page.
        ASSERT_GE(offsets.size(), onePass.size());
        // The tail of the recorded offsets must be exactly one pass.
        EXPECT_EQ(offsets.mid(offsets.size() - onePass.size()), onePass);
        for (const int offset : offsets) EXPECT_LE(offset, total);
    }
}

} // namespace

// A peer that accepts the connection but never answers the opening handshake (a proxy
// or relay whose server is gone): the client gives up on the attempt and tries again,
// instead of waiting on it forever.
TEST(RealtimeStream, AHandshakeThatNeverCompletesIsRetried) {
    // A raw TCP listener: connections are accepted, but no WebSocket handshake reply is ever sent.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    // Drains every pending connection and keeps the sockets open, so the client sees silence
    // rather than a close.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) accepted << s;
    });
    RealtimeClient realtime(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), "anon-key");
    RealtimeClient::Timing timing;
    // Each attempt is abandoned after 200 ms and retried after 50 ms, so three attempts fit easily
    // in the 3 s wait.
    timing.openTimeoutMs = 200;
    timing.reconnectAfterMs = {50};
    realtime.setTiming(timing);
    realtime.connectSocket();
    EXPECT_TRUE(waitUntil([&] { return accepted.size() >= 3; }, 3000)) << accepted.size() << " attempts";
    // Stops further attempts before the accepted sockets are freed.
    realtime.disconnectSocket();
    qDeleteAll(accepted);
}
