// The change feed's dispatch against the test backend's database, driven
// through the hub itself with in-memory sockets: visibility is checked once
// per change and user (not per token), channels are capped per user, and one
// studio's flood of changes does not hold up another studio's change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend_env.h"
#include "context.h"
#include "crypto.h"
#include "db.h"
#include "realtime.h"
#include "schema.h"

using namespace nv::server;

namespace {

// Used both as the hub's jwtSecret and to sign every token below, so the hub accepts the tokens
// these tests make.
const std::string kSecret = "a-realtime-dispatch-test-secret-long-enough-0123";

// The worker pool the server hands visibility checks to.
class Workers {
public:
    // Starts n threads, each looping in run() until the pool is destroyed.
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
    }
    // stopping_ is set under the lock before waking all threads. Because run() returns only when
    // the queue is also empty, jobs posted before destruction still run before the joins finish.
    ~Workers() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mu_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Reached only when stopping_ is set or a job is waiting, so an empty queue here
                // means the pool is stopping.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs outside the lock, so other workers can take jobs and post() can add new
            // ones while it runs.
            job();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// A socket that keeps what the hub sends it, each frame numbered in the order
// the hub sent it over all sockets.
class Socket : public RtConnection {
public:
    // The frame is parsed before taking the lock. sent_ is one static atomic shared by every
    // Socket, so frame numbers are unique across all sockets and rise in the order sendText calls
    // take them. This lets tests order frames sent to different sockets.
    void sendText(std::string frame) override {
        json f = json::parse(frame);
        std::lock_guard lock(mu_);
        f["sent"] = sent_++;
        frames_.push_back(std::move(f));
    }
    // Returns a copy, so callers can walk the frames while the hub keeps sending from other
    // threads.
    std::vector<json> frames() {
        std::lock_guard lock(mu_);
        return frames_;
    }
    // The postgres_changes frames: their row's id and when the hub sent them.
    std::vector<std::pair<std::string, int>> changes() {
        std::vector<std::pair<std::string, int>> out;
        for (auto& f : frames())
            if (f["event"] == "postgres_changes") {
                auto& d = f["payload"]["data"];
                // A change carries its id in record, or in old_record when there is no record id;
                // otherwise the id is the empty string.
                out.emplace_back(d["record"].value("id", d["old_record"].value("id", "")),
                                 f["sent"].get<int>());
            }
        return out;
    }
    int changesOf(const std::string& rowId) {
        int n = 0;
        for (auto& [id, sent] : changes()) n += id == rowId;
        return n;
    }
    int replies(const std::string& status) {
        int n = 0;
        // Counts phx_reply frames whose payload status matches, such as "ok" or "error".
        for (auto& f : frames()) n += f["event"] == "phx_reply" && f["payload"]["status"] == status;
        return n;
    }

private:
    static inline std::atomic<int> sent_{0};
    std::mutex mu_;
    std::vector<json> frames_;
};

struct Account {
    std::string userId, workspaceId;
};

class RealtimeDispatch : public ::testing::Test {
protected:
    // Runs once for the whole suite: configures the server, loads the schema, creates the pool,
    // then starts the hub, which hands its jobs to that pool. workers_ must exist before start()
    // posts anything.
    static void SetUpTestSuite() {
        Config c;
        c.databaseUrl = test::databaseUrl();
        c.authenticatorUrl = test::backendValue("DB_AUTHENTICATOR_URL");
        c.jwtSecret = kSecret;
        // One turn at a time (half the workers): the order of turns is the test's subject.
        c.workers = 2;
        // Both limits are high so only the cap test, which lowers the per-user limit and restores
        // it, is limited.
        c.realtimeMaxChannels = 100;
        c.realtimeMaxChannelsPerUser = 1000;
        setConfig(c);
        Db::configure(c.databaseUrl, c.authenticatorUrl);
        Schema::load();
        workers_ = new Workers(2);
        RealtimeHub::instance().start([](std::function<void()> job) { workers_->post(std::move(job)); });
        // Changes committed before the hub listens reach nobody: wait until one does.
        const Account probe = account("Probe");
        auto socket = std::make_shared<Socket>();
        auto conn = connect(socket);
        join(conn, "realtime:probe", token(probe));
        // Up to 100 tries, 100 ms apart, each inserting a row until the probe socket sees a
        // change. The loop simply ends after the last try even if nothing arrived.
        for (int i = 0; i < 100 && socket->changes().empty(); ++i) {
            addExpenses(probe, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Detaching the probe keeps its unfiltered channel from adding visibility checks to the
        // counts later tests compare.
        RealtimeHub::instance().detach(conn);
    }
    // The hub is stopped before the pool is deleted, so it posts no job to a destroyed pool.
    static void TearDownTestSuite() {
        RealtimeHub::instance().stop();
        delete workers_;
    }
    void SetUp() override {
        ASSERT_FALSE(config().databaseUrl.empty())
            << "NV_BACKEND_ENV must name the local backend's environment file";
        ASSERT_FALSE(config().authenticatorUrl.empty());
    }

    // A confirmed account whose sign-up made a studio of its own.
    static Account account(const std::string& tag) {
        PgConn& db = Db::admin();
        // Called before each statement on the shared admin connection.
        db.rollbackQuietly();
        // A random email lets repeated runs create new users without clashing. The studio name and
        // currency go in as user metadata.
        auto u = db.exec(
            "INSERT INTO auth.users (instance_id, id, aud, role, email, email_confirmed_at, "
            "raw_app_meta_data, raw_user_meta_data, created_at, updated_at) VALUES "
            "('00000000-0000-0000-0000-000000000000', gen_random_uuid(), 'authenticated', "
            "'authenticated', $1, now(), '{\"provider\":\"email\"}', $2::jsonb, now(), now()) RETURNING id",
            {tag + "-" + randomDigits(10) + "@example.com",
             json{{"studio_name", tag}, {"currency_code", "EUR"}}.dump()});
        Account a{u.get(0, 0), {}};
        // Reads the studio the sign-up created; get(0, 0) takes the first row, and one such row is
        // expected per user.
        a.workspaceId =
            db.exec("SELECT id FROM public.workspaces WHERE user_id = $1::uuid", {a.userId}).get(0, 0);
        return a;
    }

    // A fresh token of the account: each differs from every other in its claims.
    static std::string token(const Account& a) {
        // serial rises with every call, so each token's claims, and so its text, differ from every
        // other token's even for the same user. Each token expires an hour after signing.
        static int serial = 0;
        return jwt::sign({{"sub", a.userId},
                          {"role", "authenticated"},
                          {"aud", "authenticated"},
                          {"exp", nowSeconds() + 3600},
                          {"user_metadata", {{"serial", ++serial}}}},
                         kSecret);
    }

    // Every socket attaches as an anonymous caller; the user of a channel comes from the access
    // token sent in its join.
    static std::uint64_t connect(const std::shared_ptr<Socket>& s) {
        Caller anon;
        anon.role = "anon";
        return RealtimeHub::instance().attach(s, false, anon);
    }

    // Subscribes the topic to every event on public.expenses. When a filter is given, it is added
    // to that single postgres_changes entry.
    static void join(std::uint64_t conn, const std::string& topic, const std::string& accessToken,
                     const std::string& filter = {}) {
        json change = {{"event", "*"}, {"schema", "public"}, {"table", "expenses"}};
        if (!filter.empty()) change["filter"] = filter;
        RealtimeHub::instance().onText(conn, json{{"topic", topic},
                                                  {"event", "phx_join"},
                                                  {"ref", "1"},
                                                  {"join_ref", "1"},
                                                  {"payload",
                                                   {{"config", {{"postgres_changes", json::array({change})}}},
                                                    {"access_token", accessToken}}}}
                                                 .dump());
    }

    // Expense rows of a studio, inserted in one statement; their ids.
    static std::vector<std::string> addExpenses(const Account& a, int n) {
        PgConn& db = Db::admin();
        db.rollbackQuietly();
        // All n rows go in one statement. The ids come back in RETURNING order.
        auto r = db.exec("INSERT INTO public.expenses (workspace_id, amount) SELECT $1::uuid, 1 FROM "
                         "generate_series(1, $2::int) RETURNING id",
                         {a.workspaceId, std::to_string(n)});
        std::vector<std::string> ids;
        for (int i = 0; i < r.rows(); ++i) ids.push_back(r.get(i, 0));
        return ids;
    }

    // Waits (at most 10 s) until done() holds.
    static bool eventually(const std::function<bool()>& done) {
        // Polls every 10 ms until a deadline 10 s away, then checks once more, so a condition that
        // becomes true at the last moment still counts.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < until;) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    static void disconnect(const std::vector<std::uint64_t>& conns) {
        for (auto id : conns) RealtimeHub::instance().detach(id);
    }

    // Shared by the whole suite; it is created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline Workers* workers_ = nullptr;
};

TEST_F(RealtimeDispatch, OneUsersManyTokensCostOneCheckPerChange) {
    const Account heavy = account("Many Tokens"), other = account("Other Studio");
    // 200 channels of one user, each joined with a token of its own.
    std::vector<std::shared_ptr<Socket>> sockets;
    std::vector<std::uint64_t> conns;
    // 20 sockets with 10 channels each make 200 channels for one user, each joined with a
    // different token.
    for (int s = 0; s < 20; ++s) {
        sockets.push_back(std::make_shared<Socket>());
        conns.push_back(connect(sockets.back()));
        for (int ch = 0; ch < 10; ++ch) join(conns.back(), "realtime:c" + std::to_string(ch), token(heavy));
    }
    // The other studio's list, filtered to its studio as the client does.
    auto otherSocket = std::make_shared<Socket>();
    conns.push_back(connect(otherSocket));
    join(conns.back(), "realtime:mine", token(other), "workspace_id=eq." + other.workspaceId);
    // Every join must already be accepted, with 10 "ok" replies per socket, before the change is
    // made.
    for (auto& s : sockets) ASSERT_EQ(s->replies("ok"), 10);

    const auto before = RealtimeHub::instance().visibilityChecks();
    const std::string row = addExpenses(heavy, 1).front();
    // Waits until each of the 20 sockets has received the row on all 10 of its channels.
    ASSERT_TRUE(eventually([&] {
        for (auto& s : sockets)
            if (s->changesOf(row) < 10) return false;
        return true;
    })) << "every channel of the user gets the change";
    EXPECT_EQ(RealtimeHub::instance().visibilityChecks() - before, 1u)
        << "one check for the user's 200 tokens, none for a channel filtered to another studio";

    const std::string theirs = addExpenses(other, 1).front();
    // Also waits for the check count to reach 3, so the count read next is not taken before the
    // second change's checks have run.
    ASSERT_TRUE(eventually([&] {
        return otherSocket->changesOf(theirs) == 1 &&
               RealtimeHub::instance().visibilityChecks() - before >= 3;
    }));
    // 3 is the 1 check for the first change plus the 2 for this one.
    EXPECT_EQ(RealtimeHub::instance().visibilityChecks() - before, 3u)
        << "the other studio's change: one check for its user, one for the unfiltered user (who may not see "
           "it)";
    for (auto& s : sockets) EXPECT_EQ(s->changesOf(theirs), 0);
    disconnect(conns);
}

// The per-user cap is lowered to 5 for this test and restored at its end. All later statements use
// EXPECT, so the restore always runs.
TEST_F(RealtimeDispatch, ChannelsAreCappedPerUserOverAllSockets) {
    auto c = config();
    c.realtimeMaxChannelsPerUser = 5;
    setConfig(c);
    const Account capped = account("Capped"), other = account("Uncapped");
    std::vector<std::shared_ptr<Socket>> sockets;
    std::vector<std::uint64_t> conns;
    for (int s = 0; s < 3; ++s) {
        sockets.push_back(std::make_shared<Socket>());
        conns.push_back(connect(sockets.back()));
        // 3 sockets with 3 joins each make 9 attempts: 5 are accepted and 4 refused.
        for (int ch = 0; ch < 3; ++ch) join(conns.back(), "realtime:c" + std::to_string(ch), token(capped));
    }
    int ok = 0, refused = 0;
    for (auto& s : sockets) {
        ok += s->replies("ok");
        refused += s->replies("error");
    }
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(refused, 4);
    // Another user is not affected; a channel the capped user leaves frees a place.
    auto otherSocket = std::make_shared<Socket>();
    conns.push_back(connect(otherSocket));
    join(conns.back(), "realtime:x", token(other));
    EXPECT_EQ(otherSocket->replies("ok"), 1);
    // Socket 0 took the first 3 places, socket 1 two more, and socket 2 none. Leaving c0 on socket
    // 0 frees one place, so socket 2's retried join becomes its first "ok".
    RealtimeHub::instance().onText(
        conns[0],
        json{{"topic", "realtime:c0"}, {"event", "phx_leave"}, {"ref", "9"}, {"payload", json::object()}}
            .dump());
    join(conns[2], "realtime:c2", token(capped));
    EXPECT_EQ(sockets[2]->replies("ok"), 1) << "the place another socket of the user left";
    disconnect(conns);
    c.realtimeMaxChannelsPerUser = 1000;
    setConfig(c);
}

TEST_F(RealtimeDispatch, AnotherStudiosFloodDoesNotHoldUpAChange) {
    const Account busy = account("Busy Studio"), quiet = account("Quiet Studio");
    auto busySocket = std::make_shared<Socket>(), quietSocket = std::make_shared<Socket>();
    std::vector<std::uint64_t> conns{connect(busySocket), connect(quietSocket)};
    join(conns[0], "realtime:all", token(busy));
    join(conns[1], "realtime:mine", token(quiet), "workspace_id=eq." + quiet.workspaceId);
    // The busy studio's 400 rows are inserted in one statement before the quiet studio's single
    // row.
    const auto flood = addExpenses(busy, 400);
    const std::string mine = addExpenses(quiet, 1).front();
    ASSERT_TRUE(
        eventually([&] { return quietSocket->changesOf(mine) == 1 && busySocket->changes().size() == 400; }));
    // The frame number of the quiet studio's change; counting the busy frames numbered below it
    // shows how many of the flood went out first.
    const int quietSent = quietSocket->changes().front().second;
    int busyBefore = 0;
    for (auto& [id, sent] : busySocket->changes()) busyBefore += sent < quietSent;
    // Checks take turns per user: the quiet studio's change waits for a turn
    // or two of the busy studio's (16 changes each), not for all 400.
    EXPECT_LT(busyBefore, 100) << "the busy studio's changes sent before the quiet studio's one";
    disconnect(conns);
}

} // namespace
