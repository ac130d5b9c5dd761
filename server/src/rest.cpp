// The REST interface's handlers: a parsed request (rest_query) becomes a
// statement (rest_sql) run under the caller's role and claims, so that
// row-level security decides.
#include "rest.h"

#include "context.h"
#include "json_rows.h"
#include "rest_sql.h"
#include "router.h"
#include "schema.h"

namespace nv::server {

namespace {

using Sc = std::shared_ptr<const SchemaCache>;

// True when the Accept header contains the single-object media type anywhere (substring match);
// every handler then requires exactly one row and unwraps it from the array.
bool wantsObject(const Request& req) {
  return req.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

// The actual count goes into details, e.g. n = 3 gives "The result contains 3 rows"; used whenever
// an object answer was asked for and the count is not 1, including 0.
RestError singularError(long n) {
  RestError e{406, "PGRST116", "JSON object requested, multiple (or no) rows returned"};
  e.details = "The result contains " + std::to_string(n) + " rows";
  return e;
}

// The cap is read from config at call time, so the message always names the limit that was
// applied.
RestError tooLargeError() {
  RestError e{413, "54000", "The response is larger than " + std::to_string(config().maxResponseBytes) + " bytes"};
  e.hint = "Select fewer columns or embeddings, or read fewer rows at a time";
  return e;
}

// Row cap and byte cap, handed to every SQL builder so each statement carries both limits.
AnswerLimits answerLimits() { return {config().maxRows, config().maxResponseBytes}; }

std::string contentRange(long offset, long n, std::optional<long> total) {
  std::string t = total ? std::to_string(*total) : "*";
  if (n <= 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + n - 1) + "/" + t;
}

// The first element of a JSON array as PostgreSQL prints it, found by one
// scan that skips strings and counts brackets (never parsed into a tree).
std::string firstElement(const std::string& arrayText) {
  // Scanning starts just past the first '[', so anything before it is skipped; text with no '['
  // yields "null".
  std::size_t i = arrayText.find('[');
  if (i == std::string::npos) return "null";
  std::size_t start = ++i;
  // depth counts brackets and braces opened inside the first element; a ',' or closing bracket
  // seen at depth 0 ends that element.
  int depth = 0;
  bool inString = false;
  for (; i < arrayText.size(); ++i) {
    char c = arrayText[i];
    if (inString) {
      // Inside a string a backslash skips the next character, so an escaped quote does not end the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // A closer at depth 0 is the array's own ']', which ends a one-element array.
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
  }
  // Example: "[ {\"a\":[1,2]} , 3]" yields {"a":[1,2]}; "[]" trims to empty and becomes "null".
  std::string out = trimCopy(arrayText.substr(start, i - start));
  return out.empty() ? "null" : out;
}

// On a miss the cache is refreshed once and the caller's sc is replaced through the reference, so
// later steps see the refreshed cache; the returned reference points into *sc, which must stay
// alive while it is used.
const Table& requireTable(Sc& sc, const std::string& name) {
  const Table* t = sc->table(name);
  if (!t) {
    sc = Schema::refresh();
    t = sc->table(name);
  }
  if (!t) {
    RestError e{404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache"};
    throw e;
  }
  return *t;
}

nlohmann::json requireJsonBody(const Request& req) {
  // An empty body is parsed as "{}", so a body-less request becomes an empty object rather than an
  // error; unparsable text gives 400.
  auto body = parseJsonBody(req.body.empty() ? "{}" : req.body);
  if (!body) {
    RestError e{400, "PGRST102", "Empty or invalid json"};
    throw e;
  }
  return *body;
}

// A read without an exact count: the rows come back as plain columns and are
// written as JSON here, in one pass over libpq's result (PostgreSQL's json_agg
// looks up every value's type anew and costs several times the read itself).
// nullopt when a column's type is one PostgreSQL must write.
std::optional<Response> readRowsDirect(const Request& req, const Caller& caller, const Table& t, const SchemaCache& sc,
                                       const QueryParts& q) {
  // nullopt from readRowsSql means this read cannot take the direct form; readRows then uses the
  // aggregated statement.
  std::optional<Statement> st = readRowsSql(sc, t, q, answerLimits());
  if (!st) return std::nullopt;
  // Runs under the caller's role and claims, so row-level security filters what comes back.
  PgResult r = Db::user().readAs(caller.role, caller.claimsJson, req.method, st->sql, st->params);
  const long n = r.rows();
  const bool single = wantsObject(req);
  // The object check comes before any body is written, so a wrong count never produces a partial
  // body.
  if (single && n != 1) return restErrorResponse(singularError(n));
  // writeJsonRows appends straight into resp.body, stopping at maxResponseBytes; with single set
  // the lone row is written as an object rather than an array.
  Response resp = Response::rawJson(200, std::string());
  switch (writeJsonRows(r.raw(), resp.body, config().maxResponseBytes, single)) {
  case JsonRowsStatus::Ok: break;
  case JsonRowsStatus::TooLarge: return restErrorResponse(tooLargeError());
  // The partly written response is dropped and readRows reruns the read through the aggregated
  // statement.
  case JsonRowsStatus::UnsupportedType: return std::nullopt;
  }
  resp.set("Content-Range", contentRange(q.offset.value_or(0), n, std::nullopt));
  if (req.method == "HEAD") resp.isHead = true;
  return resp;
}

Response readRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q,
                  const Prefer& pref) {
  // The direct path is tried only without an exact count, because the total comes from the
  // aggregated statement's third column.
  if (!pref.countExact)
    if (std::optional<Response> direct = readRowsDirect(req, caller, t, *sc, q)) return std::move(*direct);
  Statement st = readSql(*sc, t, q, pref.countExact, answerLimits());
  PgResult r = Db::user().readAs(caller.role, caller.claimsJson, req.method, st.sql, st.params);
  // The aggregated statement answers one row: column 0 the row count, column 1 the JSON array text
  // (NULL when the byte cap was crossed), column 2 the total when countExact.
  long n = std::stol(r.get(0, 0));
  if (r.isNull(0, 1)) return restErrorResponse(tooLargeError());
  std::optional<long> total;
  if (pref.countExact) total = std::stol(r.get(0, 2));
  Response resp;
  if (wantsObject(req)) {
    if (n != 1) return restErrorResponse(singularError(n));
    // The single row is cut out of the array text with firstElement instead of parsing the JSON.
    resp = Response::rawJson(200, firstElement(r.get(0, 1)));
  } else {
    resp = Response::rawJson(200, r.get(0, 1));
  }
  resp.set("Content-Range", contentRange(q.offset.value_or(0), n, total));
  if (req.method == "HEAD") resp.isHead = true;
  return resp;
}

// Runs the statement in the caller's claims transaction and checks count and size before
// committing, so a refused answer leaves the write uncommitted.
Response finishWrite(const Request& req, ClaimsTx& tx, const Statement& st, const Prefer& pref, int okStatus) {
  bool representation = pref.ret == "representation";
  PgResult r = tx.exec(st.sql, st.params);
  // With return=representation the count is column 0 of the returned row; otherwise it is the
  // statement's affected-row count.
  long n = representation ? std::stol(r.get(0, 0)) : r.affected();
  bool single = wantsObject(req);
  // Returns before the commit, so a singular-count mismatch also leaves the transaction
  // uncommitted.
  if (single && n != 1) return restErrorResponse(singularError(n));
  // An answer over the size cap is refused like a read's, and the write is
  // undone, so the caller never has to guess whether it happened.
  if (representation && r.isNull(0, 1)) return restErrorResponse(tooLargeError());
  // tx=rollback runs the write and then discards it, so the answer shows the effect without
  // keeping it.
  if (pref.rollback) tx.conn().rollbackQuietly();
  else tx.commit();
  Response resp;
  if (representation) {
    // A 204 becomes 200 when a body is sent, since 204 carries none; inserts keep 201.
    resp = Response::rawJson(okStatus == 204 ? 200 : okStatus, single ? firstElement(r.get(0, 1)) : r.get(0, 1));
  } else {
    resp = Response::empty(okStatus);
  }
  // Writes carry no range part; the count is shown only when an exact count was requested.
  resp.set("Content-Range", "*/" + (pref.countExact ? std::to_string(n) : std::string("*")));
  if (representation) resp.set("Preference-Applied", "return=representation");
  return resp;
}

Response insertRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q,
                    const Prefer& pref) {
  nlohmann::json body = requireJsonBody(req);
  // A single object is wrapped as a one-row array, so the builders only ever see arrays of
  // objects.
  if (body.is_object()) body = nlohmann::json::array({body});
  if (!body.is_array()) {
    RestError e{400, "PGRST102", "All object keys must match"};
    throw e;
  }
  // Any non-object element, e.g. [1, {"a":2}], is refused with 400 before a statement is built.
  for (auto& row : body)
    if (!row.is_object()) {
      RestError e{400, "PGRST102", "All object keys must match"};
      throw e;
    }
  Statement st = insertSql(*sc, t, q, pref, body, writeColumns(t, q, body), answerLimits());
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, st, pref, 201);
}

Response updateRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q,
                    const Prefer& pref) {
  nlohmann::json body = requireJsonBody(req);
  if (!body.is_object()) {
    RestError e{400, "PGRST102", "Empty or invalid json"};
    throw e;
  }
  // An unfiltered PATCH is refused: a column filter or logic tree is needed, and per-embed filters
  // do not count.
  if (q.filters.empty() && q.logic.empty()) {
    RestError e{400, "21000", "UPDATE requires a WHERE clause"};
    e.hint = "Add a filter to the request";
    throw e;
  }
  std::vector<std::string> cols = writeColumns(t, q, nlohmann::json::array({body}));
  // With no writable columns nothing is run; the answer is an empty representation ("null" for an
  // object, "[]" otherwise) or a bare 204.
  if (cols.empty())
    return pref.ret == "representation" ? Response::rawJson(200, wantsObject(req) ? "null" : "[]")
                                        : Response::empty(204);
  Statement st = updateSql(*sc, t, q, pref, body, cols, answerLimits());
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, st, pref, 204);
}

Response deleteRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q,
                    const Prefer& pref) {
  Statement st = deleteSql(*sc, t, q, pref, answerLimits());
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, st, pref, 204);
}

Response callFunction(const Request& req, const Caller& caller, const std::string& name, const QueryParts& q,
                      const Prefer& pref) {
  nlohmann::json args = nlohmann::json::object();
  // GET and HEAD take arguments from the query's rpcArgs as strings; other methods need a JSON
  // object body.
  if (req.method == "GET" || req.method == "HEAD") {
    for (auto& [k, v] : q.rpcArgs) args[k] = v;
  } else {
    args = requireJsonBody(req);
    if (!args.is_object()) {
      RestError e{400, "PGRST102", "Empty or invalid json"};
      throw e;
    }
  }
  Sc sc = Schema::get();
  // Takes the first overload whose named parameters cover every given key and whose other
  // parameters all have defaults; e.g. f(a, b with default) matches {a} and {a,b} but neither {b}
  // nor {a,c}.
  auto pick = [&](const SchemaCache& cache) -> const Function* {
    auto range = cache.functions.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
      const Function& f = it->second;
      bool ok = true;
      for (auto& [k, v] : args.items()) {
        bool found = false;
        for (auto& a : f.args) found = found || a.name == k;
        ok = ok && found;
      }
      for (auto& a : f.args) ok = ok && (a.hasDefault || args.contains(a.name));
      if (ok) return &f;
    }
    return nullptr;
  };
  // Same refresh-once-then-retry rule as requireTable, so a newly created function is found
  // without a restart.
  const Function* fn = pick(*sc);
  if (!fn) {
    sc = Schema::refresh();
    fn = pick(*sc);
  }
  if (!fn) {
    std::string keys;
    // Lists the given keys in the message, e.g. "(x, y)", or " without parameters" when there are
    // none.
    for (auto& [k, v] : args.items()) keys += (keys.empty() ? "" : ", ") + k;
    RestError e{404, "PGRST202",
                "Could not find the function public." + name +
                    (keys.empty() ? " without parameters" : "(" + keys + ")") + " in the schema cache"};
    e.hint = "Perhaps you meant to call the function with different parameters";
    throw e;
  }
  Statement st = callSql(*fn, args, answerLimits());
  bool single = wantsObject(req);
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  PgResult r = tx.exec(st.sql, st.params);
  // For set-returning functions a NULL column 1 means the byte cap was crossed; for other
  // functions NULL is a real result, turned into "null" below.
  if (fn->returnsSet && r.isNull(0, 1)) return restErrorResponse(tooLargeError());
  // The one-row rule applies only to set-returning functions; a scalar result is already a single
  // value.
  if (fn->returnsSet && single && std::stol(r.get(0, 0)) != 1)
    return restErrorResponse(singularError(std::stol(r.get(0, 0))));
  if (pref.rollback) tx.conn().rollbackQuietly();
  else tx.commit();
  // Void functions answer 204 only after the commit or rollback above.
  if (fn->returnsVoid) return Response::empty(204);
  std::string out = r.isNull(0, 1) ? "null" : r.get(0, 1);
  if (fn->returnsSet && single) out = firstElement(out);
  Response resp = Response::rawJson(200, out);
  if (req.method == "HEAD") resp.isHead = true;
  return resp;
}

} // namespace

// Exact SQLSTATEs are tried before two-character classes, so specific codes win. Examples: "23505"
// gives 409, "08006" gives 503, "54001" gives 413, and an unlisted "22P02" falls through to 400.
int statusForSqlState(const std::string& s, bool authenticated) {
  auto cls = s.substr(0, 2);
  // Insufficient privilege is 401 for anonymous callers and 403 for signed-in ones.
  if (s == "42501") return authenticated ? 403 : 401;
  if (s == "23503" || s == "23505") return 409;
  if (s == "42P01" || s == "42883") return 404;
  if (s == "25006") return 405;
  if (s == "P0001") return 400;
  if (s == "57014") return 500;
  if (cls == "08") return 503;
  if (cls == "53") return 503;
  if (cls == "54") return 413;
  if (cls == "28" || cls == "0L" || cls == "0P") return 403;
  if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" || cls == "40" ||
      cls == "55" || cls == "57" || cls == "58" || cls == "F0" || cls == "HV" || cls == "P0" || cls == "XX")
    return 500;
  return 400;
}

Response restErrorResponse(const RestError& e) {
  // All four keys are always present; empty details or hint go out as empty strings here, unlike
  // restDbError.
  return Response::json(e.status, {{"code", e.code}, {"details", e.details}, {"hint", e.hint}, {"message", e.message}});
}

Response restDbError(const DbError& e, bool authenticated) {
  // Empty driver fields become JSON null rather than "".
  auto orNull = [](const std::string& s) -> nlohmann::json {
    return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
  };
  // A lost connection gets its own code and 503 instead of a SQLSTATE mapping.
  if (e.connectionLost)
    return Response::json(503, {{"code", "PGRST001"},
                                {"details", e.message},
                                {"hint", nullptr},
                                {"message", "Database client error. Retrying the connection."}});
  return Response::json(
      statusForSqlState(e.sqlstate, authenticated),
      {{"code", e.sqlstate}, {"details", orNull(e.details)}, {"hint", orNull(e.hint)}, {"message", e.message}});
}

// Gateway-level key check shared by the REST and storage interfaces.
std::optional<Response> requireApiKey(const Request& req) {
  std::string key = apiKey(req);
  // A missing key is refused before any token check is tried.
  if (key.empty())
    return Response::json(401, {{"message", "No API key found in request"},
                                {"hint", "No `apikey` request header or url param was found."}});
  // probe is thrown away; only whether the key verifies matters here.
  Caller probe;
  if (checkToken(key, probe) != TokenCheck::Ok)
    return Response::json(401, {{"message", "Invalid API key"},
                                {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
  return std::nullopt;
}

Response handleRest(const Request& req, const std::string& sub) {
  if (auto bad = requireApiKey(req)) return *bad;
  Caller caller;
  std::string token = bearerToken(req);
  // With no bearer token the API key itself is checked as the token, so its role applies.
  if (token.empty()) token = apiKey(req);
  TokenCheck tc = checkToken(token, caller);
  if (tc != TokenCheck::Ok) {
    // Expired tokens and wrong audiences get PGRST303, every other failure PGRST301; both carry a
    // WWW-Authenticate header naming the reason.
    RestError e{401, tc == TokenCheck::Expired || tc == TokenCheck::WrongAudience ? "PGRST303" : "PGRST301",
                describe(tc)};
    Response r = restErrorResponse(e);
    r.set("WWW-Authenticate",
          "Bearer error=\"invalid_token\", error_description=\"" + std::string(describe(tc)) + "\"");
    return r;
  }
  // Any role but "anon" counts as signed in; this decides 401 versus 403 for database errors.
  bool authenticated = caller.role != "anon";
  // The body size is checked before any parsing.
  if (req.body.size() > config().maxJsonBodyBytes)
    return restErrorResponse({413, "PGRST413", "Payload too large",
                              "The request body exceeds " + std::to_string(config().maxJsonBodyBytes) + " bytes"});
  try {
    if (sub.empty() || sub == "/")
      return Response::json(200, {{"swagger", "2.0"}, {"info", {{"title", "NortaVale local REST"}}}});
    // sub starts with '/', which is dropped to get the table or rpc name.
    std::string name = sub.substr(1);
    bool isRpc = startsWith(name, "rpc/");
    // Reads take the schema from accept-profile, writes from content-profile; only an absent
    // header or "public" is accepted.
    std::string schemaHeader =
        req.header(req.method == "GET" || req.method == "HEAD" ? "accept-profile" : "content-profile");
    if (!schemaHeader.empty() && schemaHeader != "public") {
      RestError e{406, "PGRST106", "The schema must be one of the following: public"};
      throw e;
    }
    QueryParts q = parseQueryParts(req.query, req.method, isRpc);
    Prefer pref = parsePrefer(req.header("prefer"));
    if (isRpc) {
      if (req.method != "GET" && req.method != "POST" && req.method != "HEAD") {
        RestError e{405, "PGRST101", "Cannot use the " + req.method + " method on RPC"};
        throw e;
      }
      return callFunction(req, caller, name.substr(4), q, pref);
    }
    // Outside rpc the name must be one path segment.
    if (name.find('/') != std::string::npos) {
      RestError e{404, "PGRST125", "Invalid path specified in request URL"};
      throw e;
    }
    // sc may be replaced inside requireTable by a refresh; the handlers below get that refreshed
    // copy.
    Sc sc = Schema::get();
    const Table& t = requireTable(sc, name);
    if (req.method == "GET" || req.method == "HEAD") return readRows(req, caller, t, sc, q, pref);
    if (req.method == "POST") return insertRows(req, caller, t, sc, q, pref);
    if (req.method == "PATCH") return updateRows(req, caller, t, sc, q, pref);
    if (req.method == "DELETE") return deleteRows(req, caller, t, sc, q, pref);
    RestError e{405, "PGRST117", "Unsupported HTTP method: " + req.method};
    throw e;
  } catch (const RestError& e) {
    return restErrorResponse(e);
  } catch (const DbError& e) {
    return restDbError(e, authenticated);
  } catch (const nlohmann::json::exception&) {
    return restErrorResponse({400, "PGRST102", "Empty or invalid json"});
  }
}

} // namespace nv::server
