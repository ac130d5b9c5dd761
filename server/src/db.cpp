#include "db.h"

namespace nv::server {

namespace {
std::string gAdminUrl, gUserUrl;
}

PgConn::~PgConn() {
  if (c_) PQfinish(c_);
}

void PgConn::ensure() {
  if (c_ && PQstatus(c_) == CONNECTION_OK) return;
  if (c_) {
    PQfinish(c_);
    c_ = nullptr;
  }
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

PgResult PgConn::check(PGresult* r) {
  auto st = PQresultStatus(r);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return PgResult(r);
  auto field = [&](int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? std::string(v) : std::string();
  };
  std::string state = field(PG_DIAG_SQLSTATE), msg = field(PG_DIAG_MESSAGE_PRIMARY),
              det = field(PG_DIAG_MESSAGE_DETAIL), hint = field(PG_DIAG_MESSAGE_HINT);
  bool lost = PQstatus(c_) != CONNECTION_OK;
  if (msg.empty()) msg = PQerrorMessage(c_);
  if (state.empty()) state = lost ? "08006" : "XX000";
  if (r) PQclear(r);
  throw DbError(state, msg, det, hint, lost);
}

PgResult PgConn::exec(const std::string& sql, const Params& params) {
  ensure();
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  for (auto& p : params) {
    values.push_back(p ? p->c_str() : nullptr);
    lengths.push_back(p ? int(p->size()) : 0);
  }
  return check(PQexecParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(),
                            nullptr, 0));
}

PgResult PgConn::execSimple(const std::string& sql) {
  ensure();
  return check(PQexec(c_, sql.c_str()));
}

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
  char* lit = PQescapeLiteral(c_, value.data(), value.size());
  if (!lit) throw DbError("22000", "cannot quote value", "", "");
  std::string out(lit);
  PQfreemem(lit);
  return out;
}

void PgConn::rollbackQuietly() {
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return;
  if (PQtransactionStatus(c_) == PQTRANS_IDLE) return;
  PQclear(PQexec(c_, "ROLLBACK"));
}

void Db::configure(const std::string& adminUrl, const std::string& userUrl) {
  gAdminUrl = adminUrl;
  gUserUrl = userUrl;
}

PgConn& Db::admin() {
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
  conn_.rollbackQuietly();
  // One round trip: values are quoted by libpq, the role is one of a fixed set.
  conn_.execFirst("BEGIN; SELECT set_config('role', " + conn_.literal(role) + ", true), set_config('request.jwt.claims', " +
                   conn_.literal(claimsJson) + ", true), set_config('request.method', " + conn_.literal(method) +
                   ", true)");
}

ClaimsTx::~ClaimsTx() {
  if (!done_) conn_.rollbackQuietly();
}

void ClaimsTx::commit() {
  conn_.execSimple("COMMIT");
  done_ = true;
}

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

}  // namespace nv::server
