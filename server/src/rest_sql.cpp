/*
 * Turns parsed REST queries and the schema cache into PostgreSQL text plus an ordered parameter
 * list. One SqlBuilder serves a whole statement: it numbers the $n placeholders and the table
 * aliases, so every fragment of that statement must be built through the same builder or the
 * numbers clash. A read goes through readParts, where selectListSql and embedSql call each other
 * down the embedding tree, findRelationship picks each join from the foreign keys, and whereSql
 * and orderSql add the main table's conditions. Writes build INSERT, UPDATE or DELETE and, for
 * representation, read their RETURNING rows back through representationSql. capAnswer puts the
 * byte cap around aggregated answers.
 */
#include "rest_sql.h"

#include <set>

#include "http.h"
#include "json_rows.h"

namespace nv::server {

namespace {

// Placeholders are 1-based and follow the push order: the first add gives "$1", the third "$3".
// Aliases run t0, t1, … within one statement, so nested subqueries never shadow an outer alias.
struct SqlBuilder {
  Params params;
  int alias = 0;
  std::string add(Param p) {
    params.push_back(std::move(p));
    return "$" + std::to_string(params.size());
  }
  std::string nextAlias() { return "t" + std::to_string(alias++); }
};

// details is set only when given, so otherwise it stays JSON null in the error body.
RestError parseError(const std::string& msg, const std::string& details = {}) {
  RestError e{400, "PGRST100", msg};
  if (!details.empty()) e.details = details;
  return e;
}

// The column goes through requireColumn, which throws 42703 for an unknown name, and is qualified
// by the alias. For example {column "age", op "gte", value "18"} with alias t0 gives "t0"."age" >=
// $1, with "18" bound.
std::string filterSql(const Filter& f, const Table& t, const std::string& alias, SqlBuilder& b) {
  const Column& col = requireColumn(t, f.column);
  std::string ref = quoteIdent(alias) + "." + quoteIdent(col.name);
  std::string sql;
  if (f.op == "is") {
    // The is operand is matched without regard to case; any other word throws a PGRST100 parse
    // error.
    std::string v = toLower(f.value);
    if (v == "null") sql = ref + " IS NULL";
    else if (v == "not_null") sql = ref + " IS NOT NULL";
    else if (v == "true") sql = ref + " IS TRUE";
    else if (v == "false") sql = ref + " IS FALSE";
    else if (v == "unknown") sql = ref + " IS UNKNOWN";
    else
      throw parseError("\"failed to parse filter (is." + f.value + ")\" (line 1, column 4)",
                       "is accepts null, not_null, true, false, unknown");
  } else if (f.op == "in") {
    // The whole list becomes one bound text array: in.(1,2) binds {"1","2"} and compares with =
    // ANY($n).
    sql = ref + " = ANY(" + b.add(arrayLiteral(parseInList(f.value))) + ")";
  } else if (f.op == "like" || f.op == "ilike") {
    // Each * becomes %, so "jo*" is matched as "jo%". The column is cast to text, so non-text
    // columns can be matched too.
    std::string pattern = f.value;
    for (char& c : pattern)
      if (c == '*') c = '%';
    sql = ref + "::text " + (f.op == "like" ? "LIKE " : "ILIKE ") + b.add(pattern);
  } else if (f.op == "match" || f.op == "imatch") {
    // match uses the POSIX regex operator ~, and imatch uses the case-insensitive ~*.
    sql = ref + "::text " + (f.op == "match" ? "~ " : "~* ") + b.add(f.value);
  } else {
    // The remaining operators come from this table. at() throws std::out_of_range for an operator
    // not in it.
    static const std::map<std::string, std::string> cmp{{"eq", "="},   {"neq", "<>"}, {"lt", "<"},
                                                        {"lte", "<="}, {"gt", ">"},   {"gte", ">="}};
    sql = ref + " " + cmp.at(f.op) + " " + b.add(f.value);
  }
  // Negation wraps the finished condition, so not.is.null becomes NOT ("t0"."c" IS NULL).
  return f.negate ? "NOT (" + sql + ")" : sql;
}

// As deep as the parsed tree, which the parser caps.
std::string logicSql(const Logic& l, const Table& t, const std::string& alias, SqlBuilder& b) {
  std::string sql;
  // Parts of one node are joined by OR or AND, depending on the node; the first part gets no
  // joiner.
  auto append = [&](const std::string& part) { sql += (sql.empty() ? "" : (l.isOr ? " OR " : " AND ")) + part; };
  for (auto& f : l.filters) append(filterSql(f, t, alias, b));
  // Child trees come after this node's own filters and recurse with the same builder, so the
  // placeholder numbers follow that order.
  for (auto& c : l.children) append(logicSql(c, t, alias, b));
  // An empty group becomes its operator's identity. An empty or-group matches no row, and an empty
  // and-group matches every row.
  if (sql.empty()) sql = l.isOr ? "false" : "true";
  // The parentheses matter: whereSql joins trees with AND, and an OR inside them must not bind
  // across that AND.
  return (l.negate ? "NOT (" : "(") + sql + ")";
}

// Each term's column is checked. ASC is always written out, and nulls 1 and 2 add NULLS FIRST and
// NULLS LAST. For example {name, desc, nulls 2} gives "t0"."name" DESC NULLS LAST. No terms gives
// "", which callers test before adding ORDER BY.
std::string orderSql(const std::vector<OrderTerm>& terms, const Table& t, const std::string& alias) {
  std::string sql;
  for (auto& o : terms) {
    requireColumn(t, o.column);
    if (!sql.empty()) sql += ", ";
    sql += quoteIdent(alias) + "." + quoteIdent(o.column) + (o.desc ? " DESC" : " ASC");
    if (o.nulls == 1) sql += " NULLS FIRST";
    else if (o.nulls == 2) sql += " NULLS LAST";
  }
  return sql;
}

// fk points into the SchemaCache's foreign-key list, so the cache must outlive the Relationship.
struct Relationship {
  const ForeignKey* fk;
  bool toOne; // the current table holds the key
};

// Scans every foreign key. A hint matches the key's name or its single source column. If the
// current table holds a key to the item, the embed is to-one; if the item holds a key to the
// current table, it is to-many. A self-referencing key is counted only once, as to-one. No match
// throws PGRST200; more than one throws PGRST201 with status 300.
Relationship findRelationship(const SchemaCache& sc, const Table& from, const SelectItem& item) {
  std::vector<Relationship> found;
  for (auto& fk : sc.foreignKeys) {
    bool hintOk =
        item.hint.empty() || fk.name == item.hint || (fk.fromColumns.size() == 1 && fk.fromColumns[0] == item.hint);
    if (!hintOk) continue;
    if (fk.fromTable == from.name && fk.toTable == item.name) found.push_back({&fk, true});
    if (fk.toTable == from.name && fk.fromTable == item.name && fk.fromTable != fk.toTable)
      found.push_back({&fk, false});
  }
  if (found.empty()) {
    RestError e{400, "PGRST200",
                "Could not find a relationship between '" + from.name + "' and '" + item.name +
                    "' in the schema cache"};
    e.hint = "Perhaps you meant a different table name or a foreign key hint.";
    throw e;
  }
  // For example, orders with buyer_id and seller_id both pointing at users, embedding users
  // without a hint, gives two candidates. Both are listed in details, and a hint after '!' narrows
  // the choice to one.
  if (found.size() > 1) {
    RestError e{300, "PGRST201",
                "Could not embed because more than one relationship was found for '" + from.name + "' and '" +
                    item.name + "'"};
    e.hint = "Try changing '" + item.name + "' to one of the foreign key names with '!'";
    nlohmann::json det = nlohmann::json::array();
    for (auto& r : found)
      det.push_back({{"relationship", r.fk->name}, {"cardinality", r.toOne ? "many-to-one" : "one-to-many"}});
    e.details = det;
    throw e;
  }
  return found[0];
}

// State passed unchanged down the embed recursion. maxRows caps each to-many level.
struct SelectContext {
  const SchemaCache& sc;
  const QueryParts& q;
  SqlBuilder& b;
  long maxRows;
};

// Declared ahead because selectListSql and embedSql call each other.
std::string selectListSql(SelectContext& cx, const Table& t, const std::vector<SelectItem>& items,
                          const std::string& alias, const std::string& path, std::vector<std::string>& innerConds);

// Pairs the key columns by position; index i is read from both lists of the one constraint. For
// orders.user_id → users.id, embedding users from orders (to-one) gives "t1"."id" =
// "t0"."user_id". Embedding orders from users (to-many) gives "t1"."user_id" = "t0"."id".
std::string embedJoinCondition(const Relationship& rel, const std::string& parentAlias, const std::string& childAlias) {
  std::string cond;
  for (std::size_t i = 0; i < rel.fk->fromColumns.size(); ++i) {
    if (i) cond += " AND ";
    if (rel.toOne)
      cond += quoteIdent(childAlias) + "." + quoteIdent(rel.fk->toColumns[i]) + " = " + quoteIdent(parentAlias) + "." +
              quoteIdent(rel.fk->fromColumns[i]);
    else
      cond += quoteIdent(childAlias) + "." + quoteIdent(rel.fk->fromColumns[i]) + " = " + quoteIdent(parentAlias) +
              "." + quoteIdent(rel.fk->toColumns[i]);
  }
  return cond;
}

std::string embedSql(SelectContext& cx, const Table& parent, const SelectItem& item, const std::string& parentAlias,
                     const std::string& path, std::vector<std::string>& innerConds) {
  // A name that is not a table at all fails here with PGRST200 and no hint, before any
  // relationship search.
  const Table* child = cx.sc.table(item.name);
  if (!child) {
    RestError e{400, "PGRST200",
                "Could not find a relationship between '" + parent.name + "' and '" + item.name +
                    "' in the schema cache"};
    throw e;
  }
  Relationship rel = findRelationship(cx.sc, parent, item);
  // The child's alias is taken before the recursion, so a child always has a lower number than its
  // own embeds.
  std::string childAlias = cx.b.nextAlias();
  // The options key is a dotted path of aliases, falling back to names. For example, author:users
  // under posts gives "posts.author". When the alias key has no entry, the name path
  // ("posts.users") is tried next.
  std::string key = path.empty() ? (item.alias.empty() ? item.name : item.alias)
                                 : path + "." + (item.alias.empty() ? item.name : item.alias);
  std::string where = embedJoinCondition(rel, parentAlias, childAlias);
  std::string order;
  auto eo = cx.q.embeds.find(key);
  if (eo == cx.q.embeds.end() && !item.alias.empty())
    eo = cx.q.embeds.find(path.empty() ? item.name : path + "." + item.name);
  if (eo != cx.q.embeds.end()) {
    // Embed filters are ANDed onto the join condition. The order is used only in the to-many form;
    // a to-one row takes no ORDER BY.
    for (auto& f : eo->second.filters) where += " AND " + filterSql(f, *child, childAlias, cx.b);
    order = orderSql(eo->second.order, *child, childAlias);
  }
  std::vector<std::string> childInner;
  // Conditions from !inner embeds below this one go into this subquery's WHERE. They restrict this
  // level's rows, not the parent's.
  std::string list = selectListSql(cx, *child, item.children, childAlias, key, childInner);
  for (auto& c : childInner) where += " AND " + c;
  std::string from = " FROM public." + quoteIdent(child->name) + " " + quoteIdent(childAlias) + " WHERE " + where;
  std::string e = "_e" + childAlias;
  // With !inner, an EXISTS over the same FROM and WHERE goes to the parent's conditions, so parent
  // rows without a matching child drop out. It reuses the placeholders already bound.
  if (item.inner) innerConds.push_back("EXISTS (SELECT 1" + from + ")");
  // A to-one embed yields one JSON object, or null when no row matches. A to-many embed yields an
  // array, [] when empty, through coalesce.
  if (rel.toOne) return "(SELECT row_to_json(" + e + ") FROM (SELECT " + list + from + " LIMIT 1) " + e + ")";
  // Nested to-many embeddings multiply: each level is capped like the main table.
  return "(SELECT coalesce(json_agg(" + e + "), '[]'::json) FROM (SELECT " + list + from +
         (order.empty() ? "" : " ORDER BY " + order) + (cx.maxRows > 0 ? " LIMIT " + std::to_string(cx.maxRows) : "") +
         ") " + e + ")";
}

// Items are joined by commas. A star gives alias.*. A column is checked, optionally cast, and
// named by its alias or its own name. An embed becomes a scalar subquery named by its alias or
// table name.
std::string selectListSql(SelectContext& cx, const Table& t, const std::vector<SelectItem>& items,
                          const std::string& alias, const std::string& path, std::vector<std::string>& innerConds) {
  std::string out;
  for (auto& it : items) {
    if (!out.empty()) out += ", ";
    if (it.kind == SelectItem::Star) {
      out += quoteIdent(alias) + ".*";
    } else if (it.kind == SelectItem::Col) {
      const Column& c = requireColumn(t, it.name);
      out += quoteIdent(alias) + "." + quoteIdent(c.name);
      if (!it.cast.empty()) out += "::" + it.cast;
      out += " AS " + quoteIdent(it.alias.empty() ? c.name : it.alias);
    } else {
      out += embedSql(cx, t, it, alias, path, innerConds) + " AS " + quoteIdent(it.alias.empty() ? it.name : it.alias);
    }
  }
  return out;
}

// Top-level filters, then logic trees, all joined by AND. With neither, the result is "", which
// readParts reads as no WHERE clause.
std::string whereSql(const Table& t, const QueryParts& q, const std::string& alias, SqlBuilder& b) {
  std::string w;
  for (auto& f : q.filters) w += (w.empty() ? "" : " AND ") + filterSql(f, t, alias, b);
  for (auto& l : q.logic) w += (w.empty() ? "" : " AND ") + logicSql(l, t, alias, b);
  return w;
}

// Wraps "SELECT count(*), json_agg … [, total]" so that an answer over the
// size cap stays in the database: its text comes back as NULL.
std::string capAnswer(const std::string& aggregate, bool withTotal, std::size_t maxBytes) {
  // A cap of 0 leaves the aggregate as it is.
  if (maxBytes == 0) return aggregate;
  // With a cap of 1000, a 1500-byte answer becomes NULL while the row count n still comes back.
  // octet_length counts bytes, not characters.
  std::string cap = std::to_string(maxBytes);
  return "SELECT _a.n, CASE WHEN octet_length(_a.j) <= " + cap + " THEN _a.j END" + (withTotal ? ", _a.total" : "") +
         " FROM (" + aggregate + ") _a";
}

// (count, JSON array of the representation) of the rows a write returned,
// held to the same caps as a read: each to-many embedding to the row cap, the
// text to the size cap (NULL above it).
std::string representationSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const std::string& cte,
                              SqlBuilder& b, const AnswerLimits& limits) {
  // The alias comes from the statement's own builder, so it follows the write's alias: t1 after an
  // update's t0.
  std::string alias = b.nextAlias();
  std::vector<std::string> innerConds;
  SelectContext cx{sc, q, b, limits.maxRows};
  // The select list, embeddings included, runs over the rows the CTE returned. The request's
  // filters are not applied again; only !inner embed conditions filter here.
  std::string list = selectListSql(cx, t, q.select, alias, "", innerConds);
  std::string where;
  for (auto& c : innerConds) where += (where.empty() ? " WHERE " : " AND ") + c;
  std::string aggregate = "SELECT count(*) AS n, coalesce(json_agg(_r), '[]'::json)::text AS j FROM (SELECT " + list +
                          " FROM " + cte + " " + quoteIdent(alias) + where + ") _r";
  // The leading space separates this SELECT from the CTE's closing parenthesis.
  return " " + capAnswer(aggregate, false, limits.maxResponseBytes);
}

void requireFilter(const QueryParts& q, const char* verb) {
  // The check passes when there is any filter or any logic tree; it does not look at their
  // content.
  if (q.filters.empty() && q.logic.empty()) {
    RestError e{400, "21000", std::string(verb) + " requires a WHERE clause"};
    e.hint = "Add a filter to the request";
    throw e;
  }
}

} // namespace

// A linear lookup through Table::column. An unknown name throws 42703, naming table.column.
const Column& requireColumn(const Table& t, const std::string& name) {
  const Column* c = t.column(name);
  if (!c) {
    RestError e{400, "42703", "column " + t.name + "." + name + " does not exist"};
    throw e;
  }
  return *c;
}

std::string arrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

namespace {

// SELECT list FROM … WHERE … ORDER BY … LIMIT … OFFSET … of a read, and the FROM … WHERE … part alone.
struct ReadParts {
  // inner is the full page query. from is FROM…WHERE alone, so the exact total can count matches
  // without order, limit or offset.
  std::string inner, from;
};

// With maxRows 100, a limit of 500 or no limit becomes LIMIT 100, and a limit of 20 stays 20. The
// offset is used as given.
ReadParts readParts(const SchemaCache& sc, const Table& t, const QueryParts& q, const AnswerLimits& limits,
                    SqlBuilder& b) {
  std::string alias = b.nextAlias();
  std::vector<std::string> innerConds;
  SelectContext cx{sc, q, b, limits.maxRows};
  std::string list = selectListSql(cx, t, q.select, alias, "", innerConds);
  std::string where = whereSql(t, q, alias, b);
  // !inner embed conditions are added after the filters and logic trees.
  for (auto& c : innerConds) where += (where.empty() ? "" : " AND ") + c;
  std::string from =
      " FROM public." + quoteIdent(t.name) + " " + quoteIdent(alias) + (where.empty() ? "" : " WHERE " + where);
  std::string order = orderSql(q.order, t, alias);
  std::string inner = "SELECT " + list + from + (order.empty() ? "" : " ORDER BY " + order);
  std::optional<long> limit = q.limit;
  if (limits.maxRows > 0 && (!limit || *limit > limits.maxRows)) limit = limits.maxRows;
  if (limit) inner += " LIMIT " + std::to_string(*limit);
  if (q.offset) inner += " OFFSET " + std::to_string(*q.offset);
  return {std::move(inner), std::move(from)};
}

// Whether every top-level value of the select list is of a type the server
// writes as JSON itself (embeddings arrive as json).
bool selectWritable(const Table& t, const std::vector<SelectItem>& items) {
  // A star needs every column of the table to be writable. A cast is judged by its lowercased name
  // instead of the column type. An unknown column gives false. Embeddings are passed over.
  for (auto& it : items) {
    if (it.kind == SelectItem::Star) {
      for (auto& c : t.columns)
        if (!jsonWritableTypeName(c.type)) return false;
    } else if (it.kind == SelectItem::Col) {
      const Column* c = t.column(it.name);
      if (!c || !jsonWritableTypeName(it.cast.empty() ? c->type : toLower(it.cast))) return false;
    }
  }
  return true;
}

} // namespace

// n counts the rows of this page. total is a scalar subquery over the same FROM and WHERE,
// ignoring limit and offset, and it reuses their placeholders.
Statement readSql(const SchemaCache& sc, const Table& t, const QueryParts& q, bool countExact,
                  const AnswerLimits& limits) {
  SqlBuilder b;
  ReadParts p = readParts(sc, t, q, limits, b);
  std::string aggregate = "SELECT count(*) AS n, coalesce(json_agg(_r), '[]'::json)::text AS j" +
                          std::string(countExact ? ", (SELECT count(*)" + p.from + ") AS total" : "") + " FROM (" +
                          p.inner + ") _r";
  return {capAnswer(aggregate, countExact, limits.maxResponseBytes), std::move(b.params)};
}

std::optional<Statement> readRowsSql(const SchemaCache& sc, const Table& t, const QueryParts& q,
                                     const AnswerLimits& limits) {
  // Returns nullopt before building any SQL. The rows come back unaggregated, so the byte cap is
  // not part of this statement.
  if (!selectWritable(t, q.select)) return std::nullopt;
  SqlBuilder b;
  ReadParts p = readParts(sc, t, q, limits, b);
  return Statement{std::move(p.inner), std::move(b.params)};
}

// Names are deduplicated and kept in first-seen order; with ?columns= the body's keys are ignored.
// For example, rows [{a},{b,a}] give [a,b]. Every name must exist, or PGRST204 is thrown.
std::vector<std::string> writeColumns(const Table& t, const QueryParts& q, const nlohmann::json& rows) {
  std::vector<std::string> cols;
  std::set<std::string> seen;
  auto addCol = [&](const std::string& c) {
    if (seen.insert(c).second) cols.push_back(c);
  };
  if (q.columns) {
    for (auto& c : splitTopLevel(*q.columns, ',')) addCol(unquote(c));
  } else {
    for (auto& row : rows)
      for (auto& [k, v] : row.items()) addCol(k);
  }
  for (auto& c : cols) {
    if (!t.column(c)) {
      RestError e{400, "PGRST204", "Could not find the '" + c + "' column of '" + t.name + "' in the schema cache"};
      throw e;
    }
  }
  return cols;
}

Statement insertSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const nlohmann::json& rows, const std::vector<std::string>& cols, const AnswerLimits& limits) {
  SqlBuilder b;
  std::string colList;
  for (auto& c : cols) colList += (colList.empty() ? "" : ", ") + quoteIdent(c);
  std::string target = "public." + quoteIdent(t.name);
  std::string sql;
  // With no columns, one row of defaults is inserted, whatever the body holds.
  if (cols.empty()) {
    sql = "INSERT INTO " + target + " DEFAULT VALUES";
  } else if (pref.missingDefault && rows.size() > 1) {
    // Keys a row leaves out take the column default rather than null.
    std::string values;
    // Each row is bound as its own JSON parameter. A present key is read from json_populate_record
    // typed as the table's row, and an absent key becomes DEFAULT. For example, cols [a,b] and row
    // {a:1} give ((json_populate_record(NULL::t, $1::json)).a, DEFAULT).
    for (auto& row : rows) {
      std::string p = b.add(row.dump()), tuple;
      for (auto& c : cols)
        tuple += (tuple.empty() ? "" : ", ") +
                 (row.contains(c) ? "(json_populate_record(NULL::" + target + ", " + p + "::json))." + quoteIdent(c)
                                  : std::string("DEFAULT"));
      values += (values.empty() ? "(" : ", (") + tuple + ")";
    }
    sql = "INSERT INTO " + target + " (" + colList + ") VALUES " + values;
  } else {
    // The whole body is bound once and expanded by json_populate_recordset, so any key a row
    // leaves out is inserted as NULL.
    std::string p = b.add(rows.dump());
    sql = "INSERT INTO " + target + " (" + colList + ") SELECT " + colList +
          " FROM json_populate_recordset(NULL::" + target + ", " + p + "::json) _j";
  }
  std::string resolution = pref.resolution;
  // The conflict target is the checked on_conflict columns, or else the primary key. on_conflict
  // alone implies merge. ignore, or an insert without columns, gives DO NOTHING; otherwise each
  // written column takes its EXCLUDED value.
  if (!resolution.empty() || q.onConflict) {
    std::vector<std::string> conflict;
    if (q.onConflict)
      for (auto& c : splitTopLevel(*q.onConflict, ',')) conflict.push_back(requireColumn(t, unquote(c)).name);
    else conflict = t.primaryKey;
    if (resolution.empty()) resolution = "merge";
    if (conflict.empty()) {
      RestError e{400, "PGRST100", "on_conflict requires a unique key"};
      throw e;
    }
    std::string cl;
    for (auto& c : conflict) cl += (cl.empty() ? "" : ", ") + quoteIdent(c);
    if (resolution == "ignore" || cols.empty()) {
      sql += " ON CONFLICT (" + cl + ") DO NOTHING";
    } else {
      std::string set;
      for (auto& c : cols) set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = EXCLUDED." + quoteIdent(c);
      sql += " ON CONFLICT (" + cl + ") DO UPDATE SET " + set;
    }
  }
  // The inserted rows go into the CTE _w, and representationSql continues on the same builder, so
  // its placeholders follow the insert's.
  if (pref.ret == "representation")
    sql = "WITH _w AS (" + sql + " RETURNING *)" + representationSql(sc, t, q, "_w", b, limits);
  return {sql, std::move(b.params)};
}

// Refuses to build anything without a filter. The body object is $1, and json_populate_record
// turns it into the row _v. Only the listed columns are set, and the filters take $2 onward. The
// alias is reused in RETURNING so the CTE gets the updated rows.
Statement updateSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const nlohmann::json& values, const std::vector<std::string>& cols, const AnswerLimits& limits) {
  requireFilter(q, "UPDATE");
  SqlBuilder b;
  std::string alias = b.nextAlias();
  std::string target = "public." + quoteIdent(t.name);
  std::string p = b.add(values.dump());
  std::string set;
  for (auto& c : cols) set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = _v." + quoteIdent(c);
  std::string where = whereSql(t, q, alias, b);
  std::string sql = "UPDATE " + target + " AS " + quoteIdent(alias) + " SET " + set +
                    " FROM json_populate_record(NULL::" + target + ", " + p + "::json) _v WHERE " + where;
  if (pref.ret == "representation")
    sql =
        "WITH _w AS (" + sql + " RETURNING " + quoteIdent(alias) + ".*)" + representationSql(sc, t, q, "_w", b, limits);
  return {sql, std::move(b.params)};
}

Statement deleteSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const Prefer& pref,
                    const AnswerLimits& limits) {
  // The same filter rule as updateSql. RETURNING uses the alias, so the CTE holds the deleted
  // rows.
  requireFilter(q, "DELETE");
  SqlBuilder b;
  std::string alias = b.nextAlias();
  std::string where = whereSql(t, q, alias, b);
  std::string sql = "DELETE FROM public." + quoteIdent(t.name) + " AS " + quoteIdent(alias) + " WHERE " + where;
  if (pref.ret == "representation")
    sql =
        "WITH _w AS (" + sql + " RETURNING " + quoteIdent(alias) + ".*)" + representationSql(sc, t, q, "_w", b, limits);
  return {sql, std::move(b.params)};
}

namespace {
// JSON null becomes SQL NULL, and a string is passed as its text. An array for a type ending in []
// becomes an array literal, with non-string elements as JSON text: [1,"a"] gives {"1","a"}.
// Anything else is its JSON text: 5 gives "5".
Param argValue(const nlohmann::json& v, const std::string& type) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array() && type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
    std::vector<std::string> items;
    for (auto& x : v) items.push_back(x.is_string() ? x.get<std::string>() : x.dump());
    return arrayLiteral(items);
  }
  return v.dump();
}
} // namespace

// Only the arguments present in the body are passed, by name with :=, so the function's defaults
// cover the rest. Body keys with no matching argument are ignored. Each value is cast to its
// catalog type. A set result is aggregated with the row and byte caps; any other non-void result
// is a single to_json value.
Statement callSql(const Function& fn, const nlohmann::json& args, const AnswerLimits& limits) {
  SqlBuilder b;
  std::string call = "public." + quoteIdent(fn.name) + "(";
  bool first = true;
  for (auto& a : fn.args) {
    if (!args.contains(a.name)) continue;
    call += (first ? "" : ", ") + quoteIdent(a.name) + " := " + b.add(argValue(args[a.name], a.type)) + "::" + a.type;
    first = false;
  }
  call += ")";
  std::string sql;
  if (fn.returnsVoid) sql = "SELECT " + call;
  else if (fn.returnsSet)
    sql = capAnswer("SELECT count(*) AS n, coalesce(json_agg(_r), '[]'::json)::text AS j FROM (SELECT _x FROM " + call +
                        " _x" + (limits.maxRows > 0 ? " LIMIT " + std::to_string(limits.maxRows) : std::string()) +
                        ") _s(_r)",
                    false, limits.maxResponseBytes);
  else sql = "SELECT 1, to_json(" + call + ")";
  return {sql, std::move(b.params)};
}

} // namespace nv::server
