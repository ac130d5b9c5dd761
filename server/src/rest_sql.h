#pragma once
// SQL for the REST interface, from parsed queries and the catalog. Names are
// checked against the catalog and quoted; values are always bound parameters.
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "rest_query.h"
#include "schema.h"

namespace nv::server {

struct Statement {
  std::string sql;
  Params params;
};

// Caps on what one answer may hold; 0 means none.
struct AnswerLimits {
  long maxRows = 0;                 // rows of the main table and of each to-many embedding
  std::size_t maxResponseBytes = 0; // the JSON text of the answer
};

const Column& requireColumn(const Table& t, const std::string& name);
// The PostgreSQL array literal {"a","b"} for text values.
std::string arrayLiteral(const std::vector<std::string>& values);

// A read: columns (row count, answer text or NULL when it exceeds the size
// cap, [exact total]).
Statement readSql(const SchemaCache& sc, const Table& t, const QueryParts& q, bool countExact,
                  const AnswerLimits& limits);

// The same read as plain rows (the select list, filters, order and limits),
// for the server to write as JSON itself (json_rows.h); nullopt when a
// selected column's type is one only PostgreSQL's to_json writes.
std::optional<Statement> readRowsSql(const SchemaCache& sc, const Table& t, const QueryParts& q,
                                     const AnswerLimits& limits);

// The columns a write names: ?columns=, else the keys of the rows; each must exist.
std::vector<std::string> writeColumns(const Table& t, const QueryParts& q, const nlohmann::json& rows);

// Writes; with representation the statement answers (row count, JSON array),
// the array held to the limits like a read's (NULL when over the size cap).
Statement insertSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const nlohmann::json& rows, const std::vector<std::string>& cols, const AnswerLimits& limits);
Statement updateSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const nlohmann::json& values, const std::vector<std::string>& cols, const AnswerLimits& limits);
Statement deleteSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const AnswerLimits& limits);

// A procedure call with named arguments: void → one row; set → (row count,
// answer text or NULL beyond the size cap); otherwise (1, JSON value).
Statement callSql(const Function& fn, const nlohmann::json& args, const AnswerLimits& limits);

} // namespace nv::server
