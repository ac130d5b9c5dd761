/*
 * Wraps one libpq connection per PgConn, reconnecting in ensure when it is absent or broken and
 * keeping prepared statements keyed by their SQL text, up to a count and a length. exec retries
 * once on a lost connection only when no transaction was open; readAs sends BEGIN, the caller's
 * role and claims, the statement and COMMIT as one pipelined batch. ClaimsTx and AdminTx open a
 * transaction that is rolled back on destruction unless commit succeeded. Db hands each thread its
 * own admin and user connection, created on the thread's first call from the addresses configure
 * stored, so configure and setStatementTimeout are meant to run first.
 */
#include "db.h"

namespace nv::server {

namespace {
// Set by Db::configure and read when a thread creates its connection.
std::string gAdminUrl, gUserUrl;
// Milliseconds as text, set per transaction through set_config; "0" leaves statements without a
// timeout.
std::string gStatementTimeout = "0";

// The server ended the session (restart, shutdown): nothing ran, a fresh
// connection may retry.
bool sessionEnded(const std::string& state) {
  // Class 08 is a connection failure; 57P01, 57P02 and 57P03 are administrator shutdown, crash
  // shutdown and a server not yet accepting connections.
  return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

// Statements up to this length are prepared and kept; longer ones (many-row
// inserts, long value lists) rarely repeat and would make the cache's memory
// a multiple of the request size, so they run unnamed.
bool cacheable(const std::string& sql) { return sql.size() <= kMaxPreparedSqlBytes; }
} // namespace

PgConn::~PgConn() {
  if (c_) PQfinish(c_);
}

// A new session has none of the old statements, so both the cache and the pending deallocations
// are cleared before reconnecting; a failed connect throws with connectionLost set.
void PgConn::ensure() {
  if (c_ && PQstatus(c_) == CONNECTION_OK) return;
  if (c_) {
    PQfinish(c_);
    c_ = nullptr;
  }
  prepared_.clear();
  toDeallocate_.clear();
  c_ = PQconnectdb(url_.c_str());
  if (PQstatus(c_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c_);
    PQfinish(c_);
    c_ = nullptr;
    throw DbError("08006", "database unavailable: " + msg, "", "", true);
  }
}

PGconn* PgConn::raw() {
  ensure();
  return c_;
}

// Success wraps the result; otherwise the diagnostic fields are read, the failure is marked lost
// when the connection dropped or the state names a server shutdown, missing states default to
// 08006 or XX000, and the result is freed before throwing.
PgResult PgConn::check(PGresult* r) {
  auto st = PQresultStatus(r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return PgResult(r);
  auto field = [&](int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? std::string(v) : std::string();
  };
  std::string state = field(PG_DIAG_SQLSTATE), msg = field(PG_DIAG_MESSAGE_PRIMARY),
              det = field(PG_DIAG_MESSAGE_DETAIL), hint = field(PG_DIAG_MESSAGE_HINT);
  bool lost = PQstatus(c_) != CONNECTION_OK || sessionEnded(state);
  if (msg.empty()) msg = PQerrorMessage(c_);
  if (state.empty()) state = lost ? "08006" : "XX000";
  if (r) PQclear(r);
  throw DbError(state, msg, det, hint, lost);
}

PgResult PgConn::exec(const std::string& sql, const Params& params) {
  // Outside a transaction, a connection that went away while it sat idle (a database
  // restart) has run nothing of this statement: retry it once on a fresh connection.
  const bool idle = !c_ || PQtransactionStatus(c_) == PQTRANS_IDLE;
  try {
    return execOnce(sql, params);
  } catch (const DbError& e) {
    if (!e.connectionLost || !idle) throw;
  }
  if (c_) {
    PQfinish(c_);
    c_ = nullptr;
  }
  return execOnce(sql, params);
}

std::string PgConn::prepareName() { return "nv" + std::to_string(nextName_++); }

// Drops a cache entry. Inside a failed transaction nothing but ROLLBACK runs,
// so the statement itself is deallocated once the transaction has ended.
void PgConn::forget(std::map<std::string, std::string>::iterator it) {
  toDeallocate_.push_back(it->second);
  prepared_.erase(it);
  // Inside a transaction the name waits in toDeallocate_ and is freed by the next
  // deallocatePending on an idle connection.
  if (PQtransactionStatus(c_) == PQTRANS_IDLE) deallocatePending();
}

void PgConn::deallocatePending() {
  // Runs only on a live, idle connection; DEALLOCATE results are discarded, and the list is
  // cleared even if some fail.
  if (toDeallocate_.empty() || !c_ || PQstatus(c_) != CONNECTION_OK || PQtransactionStatus(c_) != PQTRANS_IDLE) return;
  for (auto& name : toDeallocate_) PQclear(PQexec(c_, ("DEALLOCATE " + name).c_str()));
  toDeallocate_.clear();
}

PgResult PgConn::execOnce(const std::string& sql, const Params& params) {
  ensure();
  deallocatePending();
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  for (auto& p : params) {
    // A null parameter is sent as SQL NULL.
    values.push_back(p ? p->c_str() : nullptr);
    lengths.push_back(p ? int(p->size()) : 0);
  }
  auto it = cacheable(sql) ? prepared_.find(sql) : prepared_.end();
  // A statement is prepared only if it is short enough and the cache has room; once the cache is
  // full, new statements run unnamed and existing entries are kept. A failed prepare throws before
  // anything is cached.
  if (it == prepared_.end() && prepared_.size() < kMaxPreparedStatements && cacheable(sql)) {
    std::string name = prepareName();
    check(PQprepare(c_, name.c_str(), sql.c_str(), int(params.size()), nullptr));
    it = prepared_.emplace(sql, name).first;
  }
  if (it == prepared_.end())
    return check(PQexecParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0));
  try {
    return check(PQexecPrepared(c_, it->second.c_str(), int(params.size()), values.data(), lengths.data(), nullptr, 0));
  } catch (const DbError& e) {
    // A table changed under a cached plan: forget the statement so that the
    // next request prepares it afresh.
    if (e.sqlstate == "0A000" && !e.connectionLost) forget(it);
    throw;
  }
}

// No parameters, so the text may hold several statements separated by semicolons, as ClaimsTx
// sends.
PgResult PgConn::execSimple(const std::string& sql) {
  ensure();
  return check(PQexec(c_, sql.c_str()));
}

// Retries once after a lost connection whatever the transaction state; its shown callers use it to
// open a transaction, where nothing earlier can be lost.
PgResult PgConn::execFirst(const std::string& sql, const Params& params) {
  try {
    return params.empty() ? execSimple(sql) : exec(sql, params);
  } catch (const DbError& e) {
    if (!e.connectionLost) throw;
  }
  if (c_) {
    PQfinish(c_);
    c_ = nullptr;
  }
  return params.empty() ? execSimple(sql) : exec(sql, params);
}

std::string PgConn::literal(const std::string& value) {
  ensure();
  // Quoting depends on the connection's settings, hence the live connection.
  char* lit = PQescapeLiteral(c_, value.data(), value.size());
  if (!lit) throw DbError("22000", "cannot quote value", "", "");
  std::string out(lit);
  PQfreemem(lit);
  return out;
}

void PgConn::rollbackQuietly() {
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return;
  // Leaves the connection idle so that pending deallocations and the next BEGIN can run.
  if (PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "ROLLBACK"));
  deallocatePending();
}

PgResult PgConn::readAs(const std::string& role, const std::string& claimsJson, const std::string& method,
                        const std::string& sql, const Params& params) {
  // Any transaction left open on this connection is ended first; the whole batch is one unit, so
  // after a lost connection it is sent again on a fresh one.
  rollbackQuietly();
  try {
    return pipelined(role, claimsJson, method, sql, params);
  } catch (const DbError& e) {
    if (!e.connectionLost) throw;
  }
  if (c_) {
    PQfinish(c_);
    c_ = nullptr;
  }
  return pipelined(role, claimsJson, method, sql, params);
}

PgResult PgConn::pipelined(const std::string& role, const std::string& claimsJson, const std::string& method,
                           const std::string& sql, const Params& params) {
  ensure();
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (auto& p : params) {
    values.push_back(p ? p->c_str() : nullptr);
    lengths.push_back(p ? int(p->size()) : 0);
  }
  deallocatePending();
  // Order matches $1 to $4 of the set_config statement below.
  const char* claimValues[] = {role.c_str(), claimsJson.c_str(), method.c_str(), gStatementTimeout.c_str()};
  auto lost = [&] { return DbError("08006", PQerrorMessage(c_), "", "", true); };
  if (!PQenterPipelineMode(c_)) throw lost();
  auto it = cacheable(sql) ? prepared_.find(sql) : prepared_.end();
  bool prepare = it == prepared_.end() && prepared_.size() < kMaxPreparedStatements && cacheable(sql);
  std::string name = prepare ? prepareName() : (it != prepared_.end() ? it->second : "");
  // The third argument of set_config makes each setting local to the transaction, so role, claims
  // and timeout end at COMMIT or rollback.
  bool ok = PQsendQueryParams(c_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQsendQueryParams(c_,
                              "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                              "set_config('request.method', $3, true), set_config('statement_timeout', $4, true), "
                              // Dates and times as the JSON writer reads them (json_rows.h).
                              "set_config('datestyle', 'ISO', true)",
                              4, nullptr, claimValues, nullptr, nullptr, 0);
  if (ok && prepare) ok = PQsendPrepare(c_, name.c_str(), sql.c_str(), int(params.size()), nullptr);
  if (ok) {
    ok =
        name.empty()
            ? PQsendQueryParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0)
            : PQsendQueryPrepared(c_, name.c_str(), int(params.size()), values.data(), lengths.data(), nullptr, 0);
  }
  // Any failed send leaves the pipeline in an unknown state, so the connection is closed below
  // rather than reused.
  ok = ok && PQsendQueryParams(c_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) && PQpipelineSync(c_);
  if (!ok) {
    DbError e = lost();
    PQfinish(c_);
    c_ = nullptr;
    throw e;
  }
  // Results arrive in order: BEGIN, set_config, [prepare], statement, COMMIT, sync.
  int commands = prepare ? 5 : 4, mainIndex = prepare ? 3 : 2;
  PgResult main;
  std::optional<DbError> failure;
  for (int i = 0; i < commands; ++i) {
    PGresult* r = PQgetResult(c_);
    if (!r) {
      failure = lost();
      break;
    }
    auto st = PQresultStatus(r);
    // After the first error, later commands come back as PIPELINE_ABORTED; only the first real
    // error is kept.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED && !failure) {
      auto field = [&](int code) {
        const char* v = PQresultErrorField(r, code);
        return v ? std::string(v) : std::string();
      };
      std::string state = field(PG_DIAG_SQLSTATE);
      bool gone = PQstatus(c_) != CONNECTION_OK || sessionEnded(state);
      failure = DbError(state.empty() ? (gone ? "08006" : "XX000") : state,
                        field(PG_DIAG_MESSAGE_PRIMARY).empty() ? PQerrorMessage(c_) : field(PG_DIAG_MESSAGE_PRIMARY),
                        field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT), gone);
    }
    if (i == mainIndex && (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK)) main = PgResult(r);
    else PQclear(r);
    while (PGresult* extra = PQgetResult(c_)) PQclear(extra); // the NULL that ends each command
  }
  // Results are drained up to the sync and pipeline mode is left, so the connection can be reused;
  // this is skipped when the connection is lost, since it is closed next.
  if (!failure || !failure->connectionLost) {
    while (PGresult* r = PQgetResult(c_)) {
      bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(c_);
  }
  if (failure) {
    if (failure->connectionLost) {
      PQfinish(c_);
      c_ = nullptr;
    } else {
      // The prepare may or may not have happened: its name is never used again
      // and is freed after the rollback either way.
      if (prepare) toDeallocate_.push_back(name);
      // The server already aborted the batch; this clears any transaction state and frees the
      // uncached name once idle.
      rollbackQuietly();
    }
    throw *failure;
  }
  // Cached only after the batch succeeded, so a failed prepare never leaves a name in the cache.
  if (prepare) prepared_.emplace(sql, name);
  return main;
}

// Zero or negative values both become "0", so the statement timeout is off.
void setStatementTimeout(long ms) { gStatementTimeout = std::to_string(ms > 0 ? ms : 0); }

void Db::configure(const std::string& adminUrl, const std::string& userUrl) {
  gAdminUrl = adminUrl;
  gUserUrl = userUrl;
}

PgConn& Db::admin() {
  // thread_local gives each thread its own connection, made on first use and kept until the thread
  // ends.
  thread_local std::unique_ptr<PgConn> conn;
  if (!conn) conn = std::make_unique<PgConn>(gAdminUrl);
  return *conn;
}

PgConn& Db::user() {
  thread_local std::unique_ptr<PgConn> conn;
  if (!conn) conn = std::make_unique<PgConn>(gUserUrl);
  return *conn;
}

ClaimsTx::ClaimsTx(PgConn& conn, const std::string& role, const std::string& claimsJson, const std::string& method)
    : conn_(conn) {
  // A transaction left open by an earlier request is rolled back before BEGIN, so settings never
  // carry over. Unlike readAs, this batch does not set datestyle.
  conn_.rollbackQuietly();
  // One round trip: values are quoted by libpq, the role is one of a fixed set.
  conn_.execFirst("BEGIN; SELECT set_config('role', " + conn_.literal(role) +
                  ", true), set_config('request.jwt.claims', " + conn_.literal(claimsJson) +
                  ", true), set_config('request.method', " + conn_.literal(method) +
                  ", true), set_config('statement_timeout', " + conn_.literal(gStatementTimeout) + ", true)");
}

ClaimsTx::~ClaimsTx() {
  if (!done_) conn_.rollbackQuietly();
}

void ClaimsTx::commit() {
  // done_ is set only after COMMIT returns, so a failed COMMIT still leaves the rollback to the
  // destructor.
  conn_.execSimple("COMMIT");
  done_ = true;
}

// Opens a plain transaction on the given connection with no role or claims set.
AdminTx::AdminTx(PgConn& conn) : conn_(conn) {
  conn_.rollbackQuietly();
  conn_.execFirst("BEGIN");
}

AdminTx::~AdminTx() {
  if (!done_) conn_.rollbackQuietly();
}

void AdminTx::commit() {
  conn_.execSimple("COMMIT");
  done_ = true;
}

} // namespace nv::server
