#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nv::server {

using Param = std::optional<std::string>;
using Params = std::vector<Param>;

// A failed statement, with PostgreSQL's own fields for error bodies.
struct DbError : std::runtime_error {
  std::string sqlstate, message, details, hint;
  bool connectionLost = false;
  DbError(std::string state, std::string msg, std::string det, std::string h, bool lost = false)
      : std::runtime_error(msg), sqlstate(std::move(state)), message(std::move(msg)), details(std::move(det)),
        hint(std::move(h)), connectionLost(lost) {}
};

class PgResult {
public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r, &PQclear) {}
  int rows() const { return r_ ? PQntuples(r_.get()) : 0; }
  int cols() const { return r_ ? PQnfields(r_.get()) : 0; }
  bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  std::string get(int row, int col) const {
    return std::string(PQgetvalue(r_.get(), row, col), PQgetlength(r_.get(), row, col));
  }
  std::optional<std::string> opt(int row, int col) const {
    if (isNull(row, col)) return std::nullopt;
    return get(row, col);
  }
  std::string name(int col) const { return PQfname(r_.get(), col); }
  const PGresult* raw() const { return r_.get(); }
  long affected() const {
    const char* s = PQcmdTuples(r_.get());
    return s && *s ? std::stol(s) : 0;
  }

private:
  std::shared_ptr<PGresult> r_;
};

// The statement cache of one connection: how many statements, and the longest
// statement text that is prepared at all (longer ones run unnamed).
constexpr std::size_t kMaxPreparedStatements = 512;
constexpr std::size_t kMaxPreparedSqlBytes = 16 * 1024;

// One libpq connection; each worker thread owns its own (see Db::admin/user).
class PgConn {
public:
  explicit PgConn(std::string url) : url_(std::move(url)) {}
  ~PgConn();
  PgConn(const PgConn&) = delete;
  PgConn& operator=(const PgConn&) = delete;

  // Runs one statement with bound text parameters. Throws DbError.
  PgResult exec(const std::string& sql, const Params& params = {});
  // Multi-statement text without parameters (BEGIN; set_config ...).
  PgResult execSimple(const std::string& sql);
  // The first statement of a unit of work: re-connects once when the server
  // went away while the connection sat idle (nothing has run yet).
  PgResult execFirst(const std::string& sql, const Params& params = {});
  std::string literal(const std::string& value);
  // BEGIN; claims; one statement; COMMIT — sent together in one round trip
  // (libpq pipeline mode). For reads whose result needs no check before commit.
  PgResult readAs(const std::string& role, const std::string& claimsJson, const std::string& method,
                  const std::string& sql, const Params& params);
  void rollbackQuietly();
  PGconn* raw();

private:
  void ensure();
  PgResult check(PGresult* r);
  PgResult execOnce(const std::string& sql, const Params& params);
  PgResult pipelined(const std::string& role, const std::string& claimsJson, const std::string& method,
                     const std::string& sql, const Params& params);
  std::string prepareName();
  void forget(std::map<std::string, std::string>::iterator it);
  void deallocatePending();
  std::string url_;
  PGconn* c_ = nullptr;
  // Statement text -> prepared name on this connection. Request shapes
  // repeat, so planning is paid once per shape (values stay parameters).
  // Names are never reused; a statement dropped from the cache inside a
  // failed transaction is deallocated once that transaction has ended.
  std::map<std::string, std::string> prepared_;
  std::uint64_t nextName_ = 0;
  std::vector<std::string> toDeallocate_;
};

// The statement time-out of request transactions (SET LOCAL statement_timeout),
// in milliseconds; 0 leaves the database's own setting.
void setStatementTimeout(long ms);

struct Db {
  static void configure(const std::string& adminUrl, const std::string& userUrl);
  static PgConn& admin(); // superuser: auth tables, storage internals
  static PgConn& user();  // authenticator: requests under the caller's role
};

// A transaction on the authenticator connection, under a role and claims,
// so that row-level security decides. Rolls back unless committed.
class ClaimsTx {
public:
  ClaimsTx(PgConn& conn, const std::string& role, const std::string& claimsJson, const std::string& method);
  ~ClaimsTx();
  PgResult exec(const std::string& sql, const Params& params = {}) { return conn_.exec(sql, params); }
  void commit();
  PgConn& conn() { return conn_; }

private:
  PgConn& conn_;
  bool done_ = false;
};

// Plain transaction on the admin connection.
class AdminTx {
public:
  explicit AdminTx(PgConn& conn);
  ~AdminTx();
  PgResult exec(const std::string& sql, const Params& params = {}) { return conn_.exec(sql, params); }
  void commit();

private:
  PgConn& conn_;
  bool done_ = false;
};

} // namespace nv::server
