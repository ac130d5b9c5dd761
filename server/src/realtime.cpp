// Change streams: Phoenix channels (vsn 1.0.0 objects, 2.0.0 arrays) whose
// postgres_changes subscriptions are fed from NOTIFY. Each change is re-read
// (or, for deletes, checked against the read policies) once per user whose
// channels want it, under that user's claims, before it is sent.
//
// The row rules depend on the user, not on the token's other claims, so a
// user's many tokens cost one check per change. Each user's checks wait in a
// queue of their own, worked off on the worker pool a few changes at a time
// and in turn with every other user's: one studio's flood of changes, or one
// user's flood of channels, does not hold up another studio's lists.
#include "realtime.h"

#include <libpq-fe.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "crypto.h"
#include "db.h"
#include "schema.h"

namespace nv::server {

namespace {

struct Subscription {
  std::int64_t id;
  std::string event; // * INSERT UPDATE DELETE
  std::string table;
  std::string filterColumn, filterOp;
  std::vector<std::string> filterValues;
};

struct Channel {
  std::string topic;
  std::string joinRef;
  std::string role;
  std::string claimsJson;
  // Whose row rules decide what the channel sees: "<role>/<sub>".
  std::string user;
  std::uint64_t serial = 0; // this join, among all joins of the hub
  long long expiresAt = 0;  // the access token's exp; 0: none
  std::vector<Subscription> subs;
};

std::string userKey(const Caller& c) { return c.role + "/" + c.userId; }

// Users counted against the per-user channel cap: signed-in accounts. Keys
// and anonymous sockets are held by the per-socket and per-address caps.
bool countsPerUser(const Channel& ch) { return ch.role == "authenticated" && ch.user.size() > ch.role.size() + 1; }

// Channels per user over all sockets, kept with the channels themselves.
struct UserChannels {
  std::unordered_map<std::string, int> count;

  bool full(const std::string& user) const {
    const int cap = config().realtimeMaxChannelsPerUser;
    if (cap <= 0) return false;
    auto it = count.find(user);
    return it != count.end() && it->second >= cap;
  }
  void add(const Channel& ch) {
    if (countsPerUser(ch)) ++count[ch.user];
  }
  void remove(const Channel& ch) {
    if (!countsPerUser(ch)) return;
    auto it = count.find(ch.user);
    if (it != count.end() && --it->second <= 0) count.erase(it);
  }
};

struct Conn {
  std::shared_ptr<RtConnection> io;
  bool vsn2 = false;
  Caller socketCaller;
  std::map<std::string, Channel> channels; // by topic
};

std::string frame(bool vsn2, const json& joinRef, const json& ref, const std::string& topic, const std::string& event,
                  const json& payload) {
  if (vsn2) return json::array({joinRef, ref, topic, event, payload}).dump();
  return json{{"join_ref", joinRef}, {"ref", ref}, {"topic", topic}, {"event", event}, {"payload", payload}}.dump();
}

std::string gChangeFeedUrl;

struct PolicyCacheEntry {
  std::string expr; // empty: nobody
  std::chrono::steady_clock::time_point at;
};

// One channel a change goes to, and the subscriptions of it that want it.
struct Target {
  std::uint64_t connId;
  std::shared_ptr<RtConnection> io;
  bool vsn2;
  std::string topic, joinRef;
  std::uint64_t serial;
  std::vector<Subscription> subs;
};

// One change waiting to be checked for one user.
struct Pending {
  std::shared_ptr<const json> change;
  std::vector<Target> targets;
};

// A user's changes in commit order, and the claims their checks run under.
struct UserQueue {
  std::string role, claimsJson;
  std::deque<Pending> items;
  bool active = false; // waiting for a turn or in one: never two turns at once
};

// Changes one user may have waiting; beyond it their channels get phx_error
// and rejoin (reading their lists afresh), so a user whose checks cannot keep
// up costs bounded memory.
constexpr std::size_t kMaxPendingPerUser = 2000;
// Changes one turn of a user's queue works off before the next user's turn.
constexpr std::size_t kChangesPerTurn = 16;

} // namespace

struct RealtimeHub::Impl {
  mutable std::mutex mu;
  std::map<std::uint64_t, Conn> conns;
  std::uint64_t nextId = 1;
  std::uint64_t nextSerial = 1;
  UserChannels userChannels;
  // Users with changes waiting (by user key), and the order they take turns in.
  std::unordered_map<std::string, UserQueue> queues;
  std::deque<std::string> ready;
  int turnsRunning = 0;
  std::atomic<bool> running{false};
  std::atomic<std::uint64_t> visibilityChecks{0};
  std::thread listener;
  std::function<void(std::function<void()>)> runOnWorker;
  std::mutex policyMu;
  std::map<std::string, PolicyCacheEntry> policies; // "<table>/<role>"

  void listen();
  void enqueue(const std::shared_ptr<const json>& change);
  void schedule();
  void takeTurn(const std::string& user);
  bool stillJoined(const Target& t, const std::string& user) const;
  std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>> check(const std::string& role,
                                                                           const std::string& claimsJson, Pending& p);
  void expireChannels();
  void errorAllChannels();
  void errorUserChannels(const std::string& user,
                         std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>>& out);
  std::string visibilityExpr(const std::string& table, const std::string& role);
};

RealtimeHub& RealtimeHub::instance() {
  static RealtimeHub hub;
  return hub;
}

RealtimeHub::Impl* RealtimeHub::impl() {
  static Impl impl;
  return &impl;
}

std::size_t RealtimeHub::connectionCount() const {
  auto* self = const_cast<RealtimeHub*>(this)->impl();
  std::lock_guard lock(self->mu);
  return self->conns.size();
}

std::uint64_t RealtimeHub::attach(std::shared_ptr<RtConnection> conn, bool vsn2, const Caller& socketCaller) {
  Impl* d = impl();
  std::lock_guard lock(d->mu);
  std::uint64_t id = d->nextId++;
  d->conns[id] = Conn{std::move(conn), vsn2, socketCaller, {}};
  return id;
}

void RealtimeHub::detach(std::uint64_t id) {
  Impl* d = impl();
  std::lock_guard lock(d->mu);
  auto it = d->conns.find(id);
  if (it == d->conns.end()) return;
  for (const auto& [topic, ch] : it->second.channels) d->userChannels.remove(ch);
  d->conns.erase(it);
}

std::uint64_t RealtimeHub::visibilityChecks() const {
  return const_cast<RealtimeHub*>(this)->impl()->visibilityChecks.load();
}

// One join's subscriptions and one filter are bounded: every change is
// matched against each of them while the hub's lock is held.
constexpr std::size_t kMaxChangesPerJoin = 100;
constexpr std::size_t kMaxFilterValues = 100;
constexpr std::size_t kMaxFilterLength = 8192;

static bool parseFilter(const std::string& filter, const Table& t, Subscription& s) {
  auto eq = filter.find('=');
  if (eq == std::string::npos) return false;
  s.filterColumn = filter.substr(0, eq);
  if (!t.column(s.filterColumn)) return false;
  std::string rest = filter.substr(eq + 1);
  auto dot = rest.find('.');
  if (dot == std::string::npos) return false;
  s.filterOp = rest.substr(0, dot);
  std::string value = rest.substr(dot + 1);
  if (s.filterOp == "in") {
    if (value.size() < 2 || value.front() != '(' || value.back() != ')') return false;
    std::string inner = value.substr(1, value.size() - 2), cur;
    for (char c : inner) {
      if (c == ',') {
        s.filterValues.push_back(trimCopy(cur));
        cur.clear();
      } else if (c != '"') {
        cur += c;
      }
    }
    s.filterValues.push_back(trimCopy(cur));
    return true;
  }
  if (s.filterOp != "eq" && s.filterOp != "neq" && s.filterOp != "lt" && s.filterOp != "lte" && s.filterOp != "gt" &&
      s.filterOp != "gte")
    return false;
  s.filterValues.push_back(value);
  return true;
}

static std::string cellText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

static bool filterMatches(const Subscription& s, const json& record) {
  if (s.filterColumn.empty()) return true;
  if (!record.is_object() || !record.contains(s.filterColumn)) return false;
  const json& v = record[s.filterColumn];
  if (v.is_null()) return false;
  std::string text = cellText(v);
  if (s.filterOp == "eq") return text == s.filterValues[0];
  if (s.filterOp == "neq") return text != s.filterValues[0];
  if (s.filterOp == "in") {
    for (auto& x : s.filterValues)
      if (x == text) return true;
    return false;
  }
  int cmp;
  if (v.is_number()) {
    double a = v.get<double>(), b;
    try {
      b = std::stod(s.filterValues[0]);
    } catch (...) {
      return false;
    }
    cmp = a < b ? -1 : a > b ? 1 : 0;
  } else {
    cmp = text.compare(s.filterValues[0]);
  }
  if (s.filterOp == "lt") return cmp < 0;
  if (s.filterOp == "lte") return cmp <= 0;
  if (s.filterOp == "gt") return cmp > 0;
  return cmp >= 0;
}

void RealtimeHub::onText(std::uint64_t id, const std::string& text) {
  try {
    handleText(id, text);
  } catch (const std::exception&) {
    // A frame of the wrong shape is dropped; the socket stays.
  }
}

namespace {

// One Phoenix message, from an array frame (2.0.0) or an object frame (1.0.0).
struct Frame {
  json joinRef, ref, payload;
  std::string topic, event;
};

std::optional<Frame> decodeFrame(const std::string& text, bool vsn2) {
  auto parsed = parseJsonLimited(text); // too deep or not JSON: dropped
  if (!parsed) return std::nullopt;
  json& msg = *parsed;
  Frame f;
  if (vsn2 && msg.is_array() && msg.size() == 5) {
    f.joinRef = std::move(msg[0]);
    f.ref = std::move(msg[1]);
    f.topic = msg[2].is_string() ? msg[2].get<std::string>() : "";
    f.event = msg[3].is_string() ? msg[3].get<std::string>() : "";
    f.payload = std::move(msg[4]);
    return f;
  }
  if (!vsn2 && msg.is_object()) {
    f.joinRef = msg.value("join_ref", json(nullptr));
    f.ref = msg.value("ref", json(nullptr));
    f.topic = msg.value("topic", "");
    f.event = msg.value("event", "");
    f.payload = msg.value("payload", json::object());
    return f;
  }
  return std::nullopt; // not a Phoenix message: ignored, like the hosted service
}

long long tokenExpiry(const Caller& c) {
  auto it = c.claims.find("exp");
  return it != c.claims.end() && it->is_number() ? it->get<long long>() : 0;
}

std::optional<std::string> tokenOf(const json& payload) {
  if (payload.is_object() && payload.contains("access_token") && payload["access_token"].is_string())
    return payload["access_token"].get<std::string>();
  return std::nullopt;
}

// Frames to send once the hub's lock is released.
struct Replies {
  bool vsn2;
  const Frame& in;
  std::vector<std::string> out;
  void reply(const std::string& status, const json& response) {
    out.push_back(frame(vsn2, in.joinRef, in.ref, in.topic, "phx_reply", {{"status", status}, {"response", response}}));
  }
  void push(const json& joinRef, const std::string& event, const json& payload) {
    out.push_back(frame(vsn2, joinRef, nullptr, in.topic, event, payload));
  }
};

void handleJoin(Conn& c, const Frame& f, Replies& r, UserChannels& users, std::uint64_t serial) {
  Caller caller = c.socketCaller;
  if (auto token = tokenOf(f.payload)) {
    Caller user;
    TokenCheck tc = checkToken(*token, user);
    if (tc != TokenCheck::Ok) return r.reply("error", {{"reason", std::string("Invalid JWT: ") + describe(tc)}});
    caller = user;
  }
  auto existing = c.channels.find(f.topic);
  if (existing == c.channels.end() && c.channels.size() >= std::size_t(config().realtimeMaxChannels))
    return r.reply("error", {{"reason", "Too many channels on this connection (at most " +
                                            std::to_string(config().realtimeMaxChannels) + ")"}});
  Channel ch;
  ch.topic = f.topic;
  ch.joinRef = f.joinRef.is_string() ? f.joinRef.get<std::string>() : f.joinRef.dump();
  ch.role = caller.role;
  ch.claimsJson = caller.claimsJson;
  ch.user = userKey(caller);
  ch.serial = serial;
  ch.expiresAt = tokenExpiry(caller);
  // A rejoin of the same topic by the same user replaces its channel.
  bool replacesOwn = existing != c.channels.end() && existing->second.user == ch.user;
  if (countsPerUser(ch) && !replacesOwn && users.full(ch.user))
    return r.reply("error", {{"reason", "Too many channels for this user (at most " +
                                            std::to_string(config().realtimeMaxChannelsPerUser) + ")"}});
  json answered = json::array();
  json changes = f.payload.is_object() && f.payload.contains("config") && f.payload["config"].is_object()
                     ? f.payload["config"].value("postgres_changes", json::array())
                     : json::array();
  if (!changes.is_array()) changes = json::array();
  if (changes.size() > kMaxChangesPerJoin)
    return r.reply("error", {{"reason", "Too many postgres_changes entries in one join (at most " +
                                            std::to_string(kMaxChangesPerJoin) + ")"}});
  auto sc = Schema::get();
  for (auto& pc : changes) {
    if (!pc.is_object()) continue;
    Subscription s;
    s.event = pc.value("event", "*");
    std::string schema = pc.value("schema", "public");
    s.table = pc.value("table", "");
    const Table* t = sc->table(s.table);
    if (!t) {
      sc = Schema::refresh();
      t = sc->table(s.table);
    }
    bool ok = schema == "public" && t &&
              (s.event == "*" || s.event == "INSERT" || s.event == "UPDATE" || s.event == "DELETE");
    if (ok && pc.contains("filter") && pc["filter"].is_string() && !pc["filter"].get<std::string>().empty()) {
      const std::string& filter = pc["filter"].get_ref<const std::string&>();
      if (filter.size() > kMaxFilterLength)
        return r.reply("error",
                       {{"reason", "Filter too long (at most " + std::to_string(kMaxFilterLength) + " characters)"}});
      ok = parseFilter(filter, *t, s);
      if (ok && s.filterValues.size() > kMaxFilterValues)
        return r.reply("error", {{"reason", "Too many values in an in filter (at most " +
                                                std::to_string(kMaxFilterValues) + ")"}});
    }
    if (!ok)
      return r.reply("error",
                     {{"reason", "Unable to subscribe to changes with given parameters. Please check Realtime is "
                                 "enabled for the given connect parameters: [" +
                                     pc.dump() + "]"}});
    s.id = std::int64_t(std::stoll(randomDigits(8)));
    json a = pc;
    a["id"] = s.id;
    answered.push_back(a);
    ch.subs.push_back(s);
  }
  bool subscribed = !ch.subs.empty();
  if (existing != c.channels.end()) users.remove(existing->second);
  users.add(ch);
  c.channels[f.topic] = std::move(ch);
  r.reply("ok", {{"postgres_changes", answered}});
  if (subscribed)
    r.push(f.joinRef, "system",
           {{"channel", f.topic.substr(f.topic.find(':') + 1)},
            {"extension", "postgres_changes"},
            {"message", "Subscribed to PostgreSQL"},
            {"status", "ok"}});
}

void handleLeave(Conn& c, const Frame& f, Replies& r, UserChannels& users) {
  auto ch = c.channels.find(f.topic);
  if (ch != c.channels.end()) {
    users.remove(ch->second);
    c.channels.erase(ch);
  }
  r.reply("ok", json::object());
  r.out.push_back(frame(r.vsn2, f.joinRef, f.ref, f.topic, "phx_close", json::object()));
}

void handleAccessToken(Conn& c, const Frame& f, Replies& r, UserChannels& users) {
  auto ch = c.channels.find(f.topic);
  auto token = tokenOf(f.payload);
  if (ch == c.channels.end() || !token) return;
  Caller user;
  if (checkToken(*token, user) == TokenCheck::Ok) {
    Channel& channel = ch->second;
    std::string next = userKey(user);
    if (next != channel.user) {
      // Another user (a socket joined before signing in): counted under them,
      // within their cap. Changes still waiting under the former user are not
      // sent to it (checked under claims it no longer holds).
      Channel probe;
      probe.role = user.role;
      probe.user = next;
      if (countsPerUser(probe) && users.full(next)) {
        r.push(channel.joinRef, "system",
               {{"message", "Too many channels for this user"},
                {"status", "error"},
                {"extension", "system"},
                {"channel", f.topic}});
        return;
      }
      users.remove(channel);
      channel.role = user.role;
      channel.user = next;
      users.add(channel);
    }
    channel.claimsJson = user.claimsJson;
    channel.expiresAt = tokenExpiry(user);
  } else {
    r.push(ch->second.joinRef, "system",
           {{"message", "Invalid JWT"}, {"status", "error"}, {"extension", "system"}, {"channel", f.topic}});
  }
}

} // namespace

void RealtimeHub::handleText(std::uint64_t id, const std::string& text) {
  Impl* d = impl();
  std::shared_ptr<RtConnection> io;
  std::vector<std::string> out;
  {
    std::lock_guard lock(d->mu);
    auto it = d->conns.find(id);
    if (it == d->conns.end()) return;
    Conn& c = it->second;
    auto f = decodeFrame(text, c.vsn2);
    if (!f) return;
    io = c.io;
    Replies r{c.vsn2, *f, {}};
    if (f->topic == "phoenix" && f->event == "heartbeat") r.reply("ok", json::object());
    else if (f->event == "phx_join") handleJoin(c, *f, r, d->userChannels, d->nextSerial++);
    else if (f->event == "phx_leave") handleLeave(c, *f, r, d->userChannels);
    else if (f->event == "access_token") handleAccessToken(c, *f, r, d->userChannels);
    else if (!f->ref.is_null()) r.reply("ok", json::object()); // broadcast / presence: acknowledged, not served
    out = std::move(r.out);
  }
  for (auto& frameText : out) io->sendText(std::move(frameText));
}

// Channels whose access token ran out are closed, as the hosted service does,
// unless a fresh token arrived first.
void RealtimeHub::Impl::expireChannels() {
  long long now = nowSeconds();
  std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>> out;
  {
    std::lock_guard lock(mu);
    for (auto& [id, c] : conns) {
      for (auto ch = c.channels.begin(); ch != c.channels.end();) {
        if (ch->second.expiresAt > 0 && ch->second.expiresAt <= now) {
          const std::string& topic = ch->first;
          out.emplace_back(c.io, frame(c.vsn2, ch->second.joinRef, nullptr, topic, "system",
                                       {{"message", "Token has expired " + std::to_string(now - ch->second.expiresAt) +
                                                        " seconds ago"},
                                        {"status", "error"},
                                        {"extension", "system"},
                                        {"channel", topic}}));
          out.emplace_back(c.io,
                           frame(c.vsn2, ch->second.joinRef, ch->second.joinRef, topic, "phx_close", json::object()));
          userChannels.remove(ch->second);
          ch = c.channels.erase(ch);
        } else {
          ++ch;
        }
      }
    }
  }
  for (auto& [io, text] : out) io->sendText(std::move(text));
}

// The change feed was lost for a while (database restart): changes committed meanwhile
// reached nobody. Every joined channel gets phx_error and is dropped; clients rejoin
// and read their lists afresh, so nothing stays missing.
void RealtimeHub::Impl::errorAllChannels() {
  std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>> out;
  {
    std::lock_guard lock(mu);
    for (auto& [id, c] : conns) {
      for (const auto& [topic, ch] : c.channels)
        out.emplace_back(c.io, frame(c.vsn2, ch.joinRef, ch.joinRef, topic, "phx_error", json::object()));
      c.channels.clear();
    }
    userChannels.count.clear();
    // Waiting changes are for channels that are gone; turns running find them gone.
    for (auto& [user, q] : queues) q.items.clear();
  }
  for (auto& [io, text] : out) io->sendText(std::move(text));
}

// A user whose checks fell too far behind: their channels get phx_error and
// are dropped (the client rejoins and reads afresh), their waiting changes go.
// Called with mu held.
void RealtimeHub::Impl::errorUserChannels(const std::string& user,
                                          std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>>& out) {
  for (auto& [id, c] : conns) {
    for (auto ch = c.channels.begin(); ch != c.channels.end();) {
      if (ch->second.user != user) {
        ++ch;
        continue;
      }
      out.emplace_back(c.io,
                       frame(c.vsn2, ch->second.joinRef, ch->second.joinRef, ch->first, "phx_error", json::object()));
      userChannels.remove(ch->second);
      ch = c.channels.erase(ch);
    }
  }
  auto q = queues.find(user);
  if (q != queues.end()) q->second.items.clear();
}

std::string RealtimeHub::Impl::visibilityExpr(const std::string& table, const std::string& role) {
  std::string key = table + "/" + role;
  {
    std::lock_guard lock(policyMu);
    auto it = policies.find(key);
    if (it != policies.end() && std::chrono::steady_clock::now() - it->second.at < std::chrono::seconds(5))
      return it->second.expr;
  }
  PgConn& db = Db::admin();
  db.rollbackQuietly();
  std::string rel = "public." + quoteIdent(table);
  auto info = db.execFirst("SELECT c.relrowsecurity, has_table_privilege($2, c.oid, 'SELECT'), r.rolbypassrls "
                           "FROM pg_class c, pg_roles r WHERE c.oid = $1::regclass AND r.rolname = $2",
                           {rel, role});
  std::string expr;
  if (info.rows() && info.get(0, 1) == "t") {
    if (info.get(0, 0) != "t" || info.get(0, 2) == "t") {
      expr = "true";
    } else {
      auto pol = db.exec("SELECT p.polpermissive, pg_get_expr(p.polqual, p.polrelid) FROM pg_policy p "
                         "WHERE p.polrelid = $1::regclass AND p.polcmd IN ('r', '*') "
                         "AND (p.polroles = '{0}' OR (SELECT oid FROM pg_roles WHERE rolname = $2) = ANY(p.polroles))",
                         {rel, role});
      std::string permissive, restrictive;
      for (int i = 0; i < pol.rows(); ++i) {
        std::string q = pol.isNull(i, 1) ? "true" : pol.get(i, 1);
        if (pol.get(i, 0) == "t") permissive += (permissive.empty() ? "(" : " OR (") + q + ")";
        else restrictive += " AND (" + q + ")";
      }
      if (!permissive.empty()) expr = "(" + permissive + ")" + restrictive;
    }
  }
  std::lock_guard lock(policyMu);
  policies[key] = {expr, std::chrono::steady_clock::now()};
  return expr;
}

// The row values a notification carries (inserts and updates: the short
// ones; deletes: the old row), to match filters against before any check.
const json* carriedRow(const json& change) {
  auto it = change.find(change.value("type", "") == "DELETE" ? "old" : "new");
  return it != change.end() && it->is_object() ? &*it : nullptr;
}

// Sorts a change into the queues of the users whose channels want it. No
// database work here: subscriptions whose filter names a value the
// notification carries are matched at once, so a studio's changes never cost
// a check for channels filtered to another studio.
void RealtimeHub::Impl::enqueue(const std::shared_ptr<const json>& change) {
  std::string table = change->value("table", ""), type = change->value("type", "");
  if (change->value("schema", "") != "public" || table.empty()) return;
  const json* carried = carriedRow(*change);
  std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>> out;
  {
    std::lock_guard lock(mu);
    std::map<std::string, Pending> byUser;
    for (auto& [id, c] : conns) {
      for (auto& [topic, ch] : c.channels) {
        Target t{id, c.io, c.vsn2, topic, ch.joinRef, ch.serial, {}};
        for (auto& s : ch.subs) {
          if (s.table != table || (s.event != "*" && s.event != type)) continue;
          if (carried && !s.filterColumn.empty() && carried->contains(s.filterColumn) && !filterMatches(s, *carried))
            continue;
          t.subs.push_back(s);
        }
        if (t.subs.empty()) continue;
        Pending& p = byUser[ch.user];
        if (p.targets.empty()) {
          p.change = change;
          UserQueue& q = queues[ch.user];
          q.role = ch.role;
          q.claimsJson = ch.claimsJson; // any of the user's tokens: the rules read only the user
        }
        p.targets.push_back(std::move(t));
      }
    }
    for (auto& [user, p] : byUser) {
      UserQueue& q = queues[user];
      if (q.items.size() >= kMaxPendingPerUser) {
        errorUserChannels(user, out);
        continue;
      }
      q.items.push_back(std::move(p));
      if (!q.active) {
        q.active = true;
        ready.push_back(user);
      }
    }
    schedule();
  }
  for (auto& [io, text] : out) io->sendText(std::move(text));
}

// Starts turns for waiting users while fewer than half the workers are
// checking (the rest stay with requests). Called with mu held.
void RealtimeHub::Impl::schedule() {
  const int parallel = std::max(1, config().workers / 2);
  while (turnsRunning < parallel && !ready.empty()) {
    std::string user = std::move(ready.front());
    ready.pop_front();
    ++turnsRunning;
    runOnWorker([this, user] { takeTurn(user); });
  }
}

// One turn of a user's queue: a few changes checked in commit order and sent;
// then the user queues again behind everyone else who is waiting. A user has
// at most one turn running, so their channels get changes in commit order.
// Whether the target's channel is still the one the change was sorted for.
// Called with mu held.
bool RealtimeHub::Impl::stillJoined(const Target& t, const std::string& user) const {
  auto c = conns.find(t.connId);
  if (c == conns.end()) return false;
  auto ch = c->second.channels.find(t.topic);
  return ch != c->second.channels.end() && ch->second.serial == t.serial && ch->second.user == user;
}

void RealtimeHub::Impl::takeTurn(const std::string& user) {
  std::vector<Pending> batch;
  std::string role, claimsJson;
  {
    std::lock_guard lock(mu);
    auto q = queues.find(user);
    if (q != queues.end()) {
      role = q->second.role;
      claimsJson = q->second.claimsJson;
      while (!q->second.items.empty() && batch.size() < kChangesPerTurn) {
        batch.push_back(std::move(q->second.items.front()));
        q->second.items.pop_front();
      }
    }
  }
  for (auto& p : batch) {
    {
      // A change for channels that have all gone meanwhile costs no check.
      std::lock_guard lock(mu);
      bool anyJoined = false;
      for (const Target& t : p.targets) anyJoined = anyJoined || stillJoined(t, user);
      if (!anyJoined) continue;
    }
    auto frames = check(role, claimsJson, p);
    if (frames.empty()) continue;
    std::lock_guard lock(mu);
    // Only to channels still joined as they were (not left, rejoined or
    // handed to another user meanwhile); sendText only queues.
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (!frames[i].second.empty() && stillJoined(p.targets[i], user))
        frames[i].first->sendText(std::move(frames[i].second));
  }
  std::lock_guard lock(mu);
  --turnsRunning;
  auto q = queues.find(user);
  if (q != queues.end()) {
    if (q->second.items.empty()) queues.erase(q);
    else ready.push_back(user);
  }
  schedule();
}

// Checks one change for one user and builds its frames: one per target, in
// the targets' order, empty where nothing is sent.
std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>>
RealtimeHub::Impl::check(const std::string& role, const std::string& claimsJson, Pending& p) {
  const json& change = *p.change;
  std::string table = change.value("table", ""), type = change.value("type", "");
  std::vector<std::pair<std::shared_ptr<RtConnection>, std::string>> frames;
  auto sc = Schema::get();
  const Table* t = sc->table(table);
  if (!t) {
    sc = Schema::refresh();
    t = sc->table(table);
  }
  if (!t || t->primaryKey.empty()) return frames;
  json pk = change.value("pk", json::object());
  json record = json::object(), oldRecord = json::object();
  // The row the subscriptions' filters are matched against.
  json matchRow;
  try {
    if (type == "DELETE") {
      oldRecord = pk;
      json old = change.value("old", json(nullptr));
      std::string expr = role == "service_role" ? "true" : visibilityExpr(table, role);
      if (expr.empty() || !old.is_object()) return frames;
      if (expr != "true") {
        ++visibilityChecks;
        auto r =
            Db::user().readAs(role, claimsJson, "GET",
                              "SELECT EXISTS (SELECT 1 FROM json_populate_record(NULL::public." + quoteIdent(table) +
                                  ", $1::json) AS " + quoteIdent(table) + " WHERE " + expr + ")",
                              {old.dump()});
        if (r.get(0, 0) != "t") return frames;
      }
      // Filters on deletes are matched against the old row, which only the server sees.
      matchRow = std::move(old);
    } else {
      std::string where;
      Params params;
      for (auto& col : t->primaryKey) {
        if (!pk.contains(col)) return frames;
        params.push_back(cellText(pk[col]));
        where += (where.empty() ? "" : " AND ") + std::string("_t.") + quoteIdent(col) + " = $" +
                 std::to_string(params.size());
      }
      ++visibilityChecks;
      auto r =
          Db::user().readAs(role, claimsJson, "GET",
                            "SELECT row_to_json(_t) FROM public." + quoteIdent(table) + " _t WHERE " + where, params);
      auto row = r.rows() == 1 ? parseJsonLimited(r.get(0, 0)) : std::nullopt;
      if (!row) return frames;
      record = std::move(*row);
      if (type == "UPDATE") oldRecord = pk;
      matchRow = record;
    }
  } catch (const std::exception& e) {
    std::cerr << "realtime: check failed for " << table << ": " << e.what() << std::endl;
    return frames;
  }
  json columns = json::array();
  for (auto& c : t->columns) columns.push_back({{"name", c.name}, {"type", c.udtName}});
  for (auto& tg : p.targets) {
    json ids = json::array();
    for (auto& s : tg.subs)
      if (filterMatches(s, matchRow)) ids.push_back(s.id);
    if (ids.empty()) {
      frames.emplace_back(tg.io, std::string());
      continue;
    }
    json data = {{"type", type},
                 {"schema", "public"},
                 {"table", table},
                 {"commit_timestamp", change.value("commit_timestamp", nowIso())},
                 {"columns", columns},
                 {"record", record},
                 {"old_record", oldRecord},
                 {"errors", nullptr}};
    frames.emplace_back(
        tg.io, frame(tg.vsn2, tg.joinRef, nullptr, tg.topic, "postgres_changes", {{"ids", ids}, {"data", data}}));
  }
  return frames;
}

void RealtimeHub::Impl::listen() {
  int backoffMs = 100;
  bool lost = false; // the feed ran before and broke: changes may have been missed
  while (running) {
    PGconn* c = PQconnectdb(gChangeFeedUrl.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      PQfinish(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
      backoffMs = std::min(backoffMs * 2, 500); // short: changes made before LISTEN returns are not replayed
      continue;
    }
    PGresult* r = PQexec(c, "LISTEN nv_realtime");
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
      PQfinish(c);
      continue;
    }
    std::cerr << "realtime: listening for changes" << std::endl;
    backoffMs = 100;
    if (lost) {
      errorAllChannels();
      lost = false;
    }
    while (running) {
      int sock = PQsocket(c);
      if (sock < 0) break;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(sock, &set);
      timeval tv{0, 500000};
      int n = select(sock + 1, &set, nullptr, nullptr, &tv);
      if (n < 0) break;
      expireChannels();
      if (n == 0) continue;
      if (!PQconsumeInput(c)) break;
      while (PGnotify* note = PQnotifies(c)) {
        auto change = parseJsonLimited(note->extra);
        PQfreemem(note);
        // Into each user's queue in commit order: an insert checked on one
        // thread and a delete of the same row on another could otherwise
        // reach a subscriber swapped.
        if (change && change->is_object()) {
          try {
            enqueue(std::make_shared<const json>(std::move(*change)));
          } catch (const std::exception& e) {
            std::cerr << "realtime: dispatch failed: " << e.what() << std::endl;
          }
        }
      }
      if (PQstatus(c) != CONNECTION_OK) break;
    }
    PQfinish(c);
    lost = true;
    if (running) std::cerr << "realtime: change feed connection lost, reconnecting" << std::endl;
  }
}

void RealtimeHub::start(std::function<void(std::function<void()>)> runOnWorker) {
  Impl* d = impl();
  gChangeFeedUrl = config().databaseUrl;
  d->runOnWorker = std::move(runOnWorker);
  d->running = true;
  d->listener = std::thread([d] { d->listen(); });
}

void RealtimeHub::stop() {
  Impl* d = impl();
  d->running = false;
  if (d->listener.joinable()) d->listener.join();
}

} // namespace nv::server
