// Change streams: Phoenix channels (vsn 1.0.0 objects, 2.0.0 arrays) whose
// postgres_changes subscriptions are fed from NOTIFY. Each change is re-read
// (or, for deletes, checked against the read policies) under every
// subscriber's own claims before it is sent.
#include "realtime.h"

#include <libpq-fe.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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
  long long expiresAt = 0; // the access token's exp; 0: none
  std::vector<Subscription> subs;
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

} // namespace

struct RealtimeHub::Impl {
  mutable std::mutex mu;
  std::map<std::uint64_t, Conn> conns;
  std::uint64_t nextId = 1;
  std::atomic<bool> running{false};
  std::thread listener;
  std::function<void(std::function<void()>)> runOnWorker;
  std::mutex policyMu;
  std::map<std::string, PolicyCacheEntry> policies; // "<table>/<role>"

  void listen();
  void dispatch(const json& change);
  void expireChannels();
  void errorAllChannels();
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
  d->conns.erase(id);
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

void handleJoin(Conn& c, const Frame& f, Replies& r) {
  Caller caller = c.socketCaller;
  if (auto token = tokenOf(f.payload)) {
    Caller user;
    TokenCheck tc = checkToken(*token, user);
    if (tc != TokenCheck::Ok) return r.reply("error", {{"reason", std::string("Invalid JWT: ") + describe(tc)}});
    caller = user;
  }
  if (!c.channels.count(f.topic) && c.channels.size() >= std::size_t(config().realtimeMaxChannels))
    return r.reply("error", {{"reason", "Too many channels on this connection (at most " +
                                            std::to_string(config().realtimeMaxChannels) + ")"}});
  Channel ch;
  ch.topic = f.topic;
  ch.joinRef = f.joinRef.is_string() ? f.joinRef.get<std::string>() : f.joinRef.dump();
  ch.role = caller.role;
  ch.claimsJson = caller.claimsJson;
  ch.expiresAt = tokenExpiry(caller);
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
  c.channels[f.topic] = std::move(ch);
  r.reply("ok", {{"postgres_changes", answered}});
  if (subscribed)
    r.push(f.joinRef, "system",
           {{"channel", f.topic.substr(f.topic.find(':') + 1)},
            {"extension", "postgres_changes"},
            {"message", "Subscribed to PostgreSQL"},
            {"status", "ok"}});
}

void handleLeave(Conn& c, const Frame& f, Replies& r) {
  c.channels.erase(f.topic);
  r.reply("ok", json::object());
  r.out.push_back(frame(r.vsn2, f.joinRef, f.ref, f.topic, "phx_close", json::object()));
}

void handleAccessToken(Conn& c, const Frame& f, Replies& r) {
  auto ch = c.channels.find(f.topic);
  auto token = tokenOf(f.payload);
  if (ch == c.channels.end() || !token) return;
  Caller user;
  if (checkToken(*token, user) == TokenCheck::Ok) {
    ch->second.role = user.role;
    ch->second.claimsJson = user.claimsJson;
    ch->second.expiresAt = tokenExpiry(user);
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
    else if (f->event == "phx_join") handleJoin(c, *f, r);
    else if (f->event == "phx_leave") handleLeave(c, *f, r);
    else if (f->event == "access_token") handleAccessToken(c, *f, r);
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
  }
  for (auto& [io, text] : out) io->sendText(std::move(text));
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

void RealtimeHub::Impl::dispatch(const json& change) {
  std::string table = change.value("table", ""), type = change.value("type", "");
  if (change.value("schema", "") != "public" || table.empty()) return;
  struct Target {
    std::shared_ptr<RtConnection> io;
    bool vsn2;
    std::string topic, joinRef;
    std::vector<const Subscription*> subs;
    std::vector<Subscription> owned;
  };
  // group key: role + claims
  std::map<std::pair<std::string, std::string>, std::vector<Target>> groups;
  {
    std::lock_guard lock(mu);
    for (auto& [id, c] : conns) {
      for (auto& [topic, ch] : c.channels) {
        Target t{c.io, c.vsn2, topic, ch.joinRef, {}, {}};
        for (auto& s : ch.subs)
          if (s.table == table && (s.event == "*" || s.event == type)) t.owned.push_back(s);
        if (!t.owned.empty()) groups[{ch.role, ch.claimsJson}].push_back(std::move(t));
      }
    }
  }
  if (groups.empty()) return;
  auto sc = Schema::get();
  const Table* t = sc->table(table);
  if (!t) {
    sc = Schema::refresh();
    t = sc->table(table);
  }
  if (!t || t->primaryKey.empty()) return;
  json pk = change.value("pk", json::object());
  json columns = json::array();
  for (auto& c : t->columns) columns.push_back({{"name", c.name}, {"type", c.udtName}});
  for (auto& [who, targets] : groups) {
    json record = json::object(), oldRecord = json::object();
    bool visible = false;
    try {
      if (type == "DELETE") {
        oldRecord = pk;
        json old = change.value("old", json(nullptr));
        std::string expr = who.first == "service_role" ? "true" : visibilityExpr(table, who.first);
        if (!expr.empty() && old.is_object()) {
          if (expr == "true") {
            visible = true;
          } else {
            auto r = Db::user().readAs(who.first, who.second, "GET",
                                       "SELECT EXISTS (SELECT 1 FROM json_populate_record(NULL::public." +
                                           quoteIdent(table) + ", $1::json) AS " + quoteIdent(table) + " WHERE " +
                                           expr + ")",
                                       {old.dump()});
            visible = r.get(0, 0) == "t";
          }
        }
        if (visible) {
          // Filters on deletes are matched against the old row, which only the server sees.
          for (auto& tg : targets) {
            std::vector<Subscription> keep;
            for (auto& s : tg.owned)
              if (filterMatches(s, old)) keep.push_back(s);
            tg.owned = keep;
          }
        }
      } else {
        std::string where;
        Params params;
        for (auto& col : t->primaryKey) {
          if (!pk.contains(col)) return;
          params.push_back(cellText(pk[col]));
          where += (where.empty() ? "" : " AND ") + std::string("_t.") + quoteIdent(col) + " = $" +
                   std::to_string(params.size());
        }
        auto r =
            Db::user().readAs(who.first, who.second, "GET",
                              "SELECT row_to_json(_t) FROM public." + quoteIdent(table) + " _t WHERE " + where, params);
        auto row = r.rows() == 1 ? parseJsonLimited(r.get(0, 0)) : std::nullopt;
        if (row) {
          visible = true;
          record = std::move(*row);
          if (type == "UPDATE") oldRecord = pk;
          for (auto& tg : targets) {
            std::vector<Subscription> keep;
            for (auto& s : tg.owned)
              if (filterMatches(s, record)) keep.push_back(s);
            tg.owned = keep;
          }
        }
      }
    } catch (const std::exception& e) {
      std::cerr << "realtime: check failed for " << table << ": " << e.what() << std::endl;
      continue;
    }
    if (!visible) continue;
    for (auto& tg : targets) {
      if (tg.owned.empty()) continue;
      json ids = json::array();
      for (auto& s : tg.owned) ids.push_back(s.id);
      json data = {{"type", type},
                   {"schema", "public"},
                   {"table", table},
                   {"commit_timestamp", change.value("commit_timestamp", nowIso())},
                   {"columns", columns},
                   {"record", record},
                   {"old_record", oldRecord},
                   {"errors", nullptr}};
      tg.io->sendText(
          frame(tg.vsn2, tg.joinRef, nullptr, tg.topic, "postgres_changes", {{"ids", ids}, {"data", data}}));
    }
  }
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
        // In commit order, one at a time: an insert checked on one thread and
        // a delete of the same row on another could reach a subscriber swapped.
        if (change && change->is_object()) {
          try {
            dispatch(*change);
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
