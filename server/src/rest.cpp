// The REST interface: requests become parameterised SQL run under the
// caller's role and claims, so that row-level security decides.
#include "rest.h"

#include <set>

#include "context.h"
#include "router.h"
#include "schema.h"

namespace nv::server {

namespace {

using Sc = std::shared_ptr<const SchemaCache>;

RestError parseError(const std::string& msg, const std::string& details = {}) {
  RestError e{400, "PGRST100", msg};
  if (!details.empty()) e.details = details;
  return e;
}

struct SqlBuilder {
  Params params;
  int alias = 0;
  std::string add(Param p) {
    params.push_back(std::move(p));
    return "$" + std::to_string(params.size());
  }
  std::string nextAlias() { return "t" + std::to_string(alias++); }
};

// ---------------------------------------------------------------- select tree

struct SelectItem {
  enum Kind { Star, Col, Embed } kind = Col;
  std::string name, alias, cast, hint;
  bool inner = false;
  std::vector<SelectItem> children;
};

SelectItem starItem() {
  SelectItem it;
  it.kind = SelectItem::Star;
  return it;
}

std::vector<std::string> splitTopLevel(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (!quoted) {
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      if (depth < 0) throw parseError("\"failed to parse select parameter (" + s + ")\"", "unbalanced parentheses");
      if (c == sep && depth == 0) {
        out.push_back(cur);
        cur.clear();
        continue;
      }
    }
    cur += c;
  }
  if (depth != 0 || quoted) throw parseError("failed to parse select parameter (" + s + ")", "unbalanced parentheses or quotes");
  out.push_back(cur);
  return out;
}

std::string unquote(std::string s) {
  s = trimCopy(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

const std::set<std::string>& allowedCasts() {
  static const std::set<std::string> casts{"text", "int", "integer", "int4", "int8", "bigint", "numeric",
                                           "float8", "double precision", "boolean", "bool", "date",
                                           "json", "jsonb", "uuid", "timestamptz", "timestamp"};
  return casts;
}

std::vector<SelectItem> parseSelect(const std::string& s) {
  std::vector<SelectItem> items;
  if (trimCopy(s).empty()) {
    items.push_back(starItem());
    return items;
  }
  for (auto& raw : splitTopLevel(s, ',')) {
    std::string part = trimCopy(raw);
    if (part.empty()) throw parseError("failed to parse select parameter (" + s + ")", "empty item");
    SelectItem it;
    auto paren = part.find('(');
    std::string head = paren == std::string::npos ? part : part.substr(0, paren);
    auto colon = head.find(':');
    if (colon != std::string::npos && head.compare(colon, 2, "::") != 0) {
      it.alias = unquote(head.substr(0, colon));
      head = head.substr(colon + 1);
    }
    if (paren != std::string::npos) {
      if (part.back() != ')') throw parseError("failed to parse select parameter (" + s + ")", "unexpected text after )");
      it.kind = SelectItem::Embed;
      std::string inside = part.substr(paren + 1, part.size() - paren - 2);
      auto bang = head.find('!');
      it.name = unquote(head.substr(0, bang));
      while (bang != std::string::npos) {
        auto next = head.find('!', bang + 1);
        std::string h = trimCopy(head.substr(bang + 1, next == std::string::npos ? std::string::npos : next - bang - 1));
        if (h == "inner") it.inner = true;
        else if (h == "left") it.inner = false;
        else it.hint = h;
        bang = next;
      }
      it.children = parseSelect(inside);
    } else {
      auto dc = head.find("::");
      if (dc != std::string::npos) {
        it.cast = trimCopy(head.substr(dc + 2));
        head = head.substr(0, dc);
        if (!allowedCasts().count(it.cast)) throw parseError("failed to parse select parameter (" + s + ")", "unsupported cast " + it.cast);
      }
      head = trimCopy(head);
      if (head == "*") it.kind = SelectItem::Star;
      else {
        if (head.find("->") != std::string::npos) throw parseError("failed to parse select parameter (" + s + ")", "JSON paths are not supported");
        it.name = unquote(head);
      }
    }
    items.push_back(std::move(it));
  }
  return items;
}

// ---------------------------------------------------------------- filters

struct Filter {
  std::vector<std::string> path;  // embedded resource names, then the column
  std::string column;
  std::string op;
  bool negate = false;
  std::string value;
};

struct Logic {  // or=(...) / and=(...)
  bool isOr = true;
  bool negate = false;
  std::vector<Filter> filters;
  std::vector<Logic> children;
};

Filter parseFilterValue(const std::string& column, const std::string& expr) {
  Filter f;
  f.column = column;
  std::string rest = expr;
  if (startsWith(rest, "not.")) {
    f.negate = true;
    rest = rest.substr(4);
  }
  auto dot = rest.find('.');
  if (dot == std::string::npos) throw parseError("\"failed to parse filter (" + expr + ")\" (line 1, column 1)", "missing operator");
  f.op = rest.substr(0, dot);
  f.value = rest.substr(dot + 1);
  static const std::set<std::string> ops{"eq", "neq", "lt", "lte", "gt", "gte", "like", "ilike", "in", "is", "match", "imatch"};
  if (!ops.count(f.op)) throw parseError("\"failed to parse filter (" + expr + ")\" (line 1, column 1)", "unknown operator " + f.op);
  return f;
}

Logic parseLogic(const std::string& key, const std::string& value) {
  Logic l;
  std::string k = key;
  if (startsWith(k, "not.")) {
    l.negate = true;
    k = k.substr(4);
  }
  l.isOr = k == "or";
  std::string v = trimCopy(value);
  if (v.size() < 2 || v.front() != '(' || v.back() != ')')
    throw parseError("\"failed to parse logic tree (" + value + ")\" (line 1, column 1)", "expected (...)");
  for (auto& part : splitTopLevel(v.substr(1, v.size() - 2), ',')) {
    std::string p = trimCopy(part);
    auto paren = p.find('(');
    std::string head = paren == std::string::npos ? "" : p.substr(0, paren);
    if (head == "or" || head == "and" || head == "not.or" || head == "not.and") {
      l.children.push_back(parseLogic(head, p.substr(paren)));
      continue;
    }
    auto dot = p.find('.');
    if (dot == std::string::npos) throw parseError("\"failed to parse logic tree (" + value + ")\" (line 1, column 1)", "missing operator");
    Filter f = parseFilterValue(p.substr(0, dot), p.substr(dot + 1));
    if (f.value.size() >= 2 && f.value.front() == '"' && f.value.back() == '"' && f.op != "in")
      f.value = f.value.substr(1, f.value.size() - 2);
    l.filters.push_back(f);
  }
  return l;
}

std::vector<std::string> parseInList(const std::string& v) {
  std::string s = trimCopy(v);
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') throw parseError("\"failed to parse filter (in." + v + ")\" (line 1, column 4)", "expected (a,b,...)");
  std::vector<std::string> out;
  std::string inner = s.substr(1, s.size() - 2);
  if (trimCopy(inner).empty()) return out;
  std::string cur;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (quoted) {
      if (c == '\\' && i + 1 < inner.size()) cur += inner[++i];
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      out.push_back(wasQuoted ? cur : trimCopy(cur));
      cur.clear();
      wasQuoted = false;
    } else {
      cur += c;
    }
  }
  out.push_back(wasQuoted ? cur : trimCopy(cur));
  return out;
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

const Column& requireColumn(const Table& t, const std::string& name) {
  const Column* c = t.column(name);
  if (!c) {
    RestError e{400, "42703", "column " + t.name + "." + name + " does not exist"};
    throw e;
  }
  return *c;
}

std::string filterSql(const Filter& f, const Table& t, const std::string& alias, SqlBuilder& b) {
  const Column& col = requireColumn(t, f.column);
  std::string ref = quoteIdent(alias) + "." + quoteIdent(col.name);
  std::string sql;
  if (f.op == "is") {
    std::string v = toLower(f.value);
    if (v == "null") sql = ref + " IS NULL";
    else if (v == "not_null") sql = ref + " IS NOT NULL";
    else if (v == "true") sql = ref + " IS TRUE";
    else if (v == "false") sql = ref + " IS FALSE";
    else if (v == "unknown") sql = ref + " IS UNKNOWN";
    else throw parseError("\"failed to parse filter (is." + f.value + ")\" (line 1, column 4)", "is accepts null, not_null, true, false, unknown");
  } else if (f.op == "in") {
    sql = ref + " = ANY(" + b.add(arrayLiteral(parseInList(f.value))) + ")";
  } else if (f.op == "like" || f.op == "ilike") {
    std::string pattern = f.value;
    for (char& c : pattern)
      if (c == '*') c = '%';
    sql = ref + "::text " + (f.op == "like" ? "LIKE " : "ILIKE ") + b.add(pattern);
  } else if (f.op == "match" || f.op == "imatch") {
    sql = ref + "::text " + (f.op == "match" ? "~ " : "~* ") + b.add(f.value);
  } else {
    static const std::map<std::string, std::string> cmp{{"eq", "="}, {"neq", "<>"}, {"lt", "<"},
                                                        {"lte", "<="}, {"gt", ">"}, {"gte", ">="}};
    sql = ref + " " + cmp.at(f.op) + " " + b.add(f.value);
  }
  return f.negate ? "NOT (" + sql + ")" : sql;
}

std::string logicSql(const Logic& l, const Table& t, const std::string& alias, SqlBuilder& b) {
  std::vector<std::string> parts;
  for (auto& f : l.filters) parts.push_back(filterSql(f, t, alias, b));
  for (auto& c : l.children) parts.push_back(logicSql(c, t, alias, b));
  std::string sql;
  for (std::size_t i = 0; i < parts.size(); ++i) sql += (i ? (l.isOr ? " OR " : " AND ") : "") + parts[i];
  if (sql.empty()) sql = l.isOr ? "false" : "true";
  return (l.negate ? "NOT (" : "(") + sql + ")";
}

struct OrderTerm {
  std::string column;
  bool desc = false;
  int nulls = 0;  // 0 default, 1 first, 2 last
};

std::vector<OrderTerm> parseOrder(const std::string& s) {
  std::vector<OrderTerm> out;
  for (auto& raw : splitTopLevel(s, ',')) {
    std::string p = trimCopy(raw);
    if (p.empty()) continue;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
      auto dot = p.find('.', pos);
      parts.push_back(p.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
    OrderTerm o;
    o.column = unquote(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "asc") o.desc = false;
      else if (parts[i] == "desc") o.desc = true;
      else if (parts[i] == "nullsfirst") o.nulls = 1;
      else if (parts[i] == "nullslast") o.nulls = 2;
      else throw parseError("\"failed to parse order (" + s + ")\" (line 1, column 1)", "unexpected \"" + parts[i] + "\"");
    }
    out.push_back(o);
  }
  return out;
}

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

// ---------------------------------------------------------------- query shape

struct EmbedOptions {  // filters and order given as "<embed>.<column>=..." / "<embed>.order="
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
};

struct QueryParts {
  std::vector<SelectItem> select;
  bool hasSelect = false;
  std::vector<Filter> filters;  // on the main table
  std::vector<Logic> logic;
  std::map<std::string, EmbedOptions> embeds;  // key: embed alias or name path "a.b"
  std::vector<OrderTerm> order;
  std::optional<long> limit, offset;
  std::optional<std::string> onConflict, columns;
  std::map<std::string, std::string> rpcArgs;  // GET rpc arguments
};

long parseNonNegative(const std::string& name, const std::string& v) {
  try {
    std::size_t used = 0;
    long n = std::stol(v, &used);
    if (used != v.size() || n < 0) throw 0;
    return n;
  } catch (...) {
    throw parseError("\"failed to parse " + name + " parameter (" + v + ")\"", "expected a non-negative integer");
  }
}

QueryParts parseQueryParts(const Request& req, bool isRpc) {
  QueryParts q;
  for (auto& [key, value] : req.query) {
    if (key == "select") {
      q.select = parseSelect(value);
      q.hasSelect = true;
    } else if (key == "order") {
      q.order = parseOrder(value);
    } else if (key == "limit") {
      q.limit = parseNonNegative("limit", value);
    } else if (key == "offset") {
      q.offset = parseNonNegative("offset", value);
    } else if (key == "on_conflict") {
      q.onConflict = value;
    } else if (key == "columns") {
      q.columns = value;
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      q.logic.push_back(parseLogic(key, value));
    } else if (key == "apikey") {
      continue;
    } else {
      auto dot = key.rfind('.');
      if (dot != std::string::npos) {
        std::string embed = key.substr(0, dot), last = key.substr(dot + 1);
        if (last == "order") q.embeds[embed].order = parseOrder(value);
        else q.embeds[embed].filters.push_back(parseFilterValue(last, value));
        continue;
      }
      if (isRpc && value.find('.') == std::string::npos) {
        q.rpcArgs[key] = value;
        continue;
      }
      if (isRpc && !q.rpcArgs.count(key) && req.method == "GET") {
        // A GET rpc argument may itself contain dots; treat it as an argument.
        q.rpcArgs[key] = value;
        continue;
      }
      q.filters.push_back(parseFilterValue(key, value));
    }
  }
  if (!q.hasSelect) q.select.push_back(starItem());
  return q;
}

struct Relationship {
  const ForeignKey* fk;
  bool toOne;  // the current table holds the key
};

Relationship findRelationship(const SchemaCache& sc, const Table& from, const SelectItem& item) {
  std::vector<Relationship> found;
  for (auto& fk : sc.foreignKeys) {
    bool hintOk = item.hint.empty() || fk.name == item.hint ||
                  (fk.fromColumns.size() == 1 && fk.fromColumns[0] == item.hint);
    if (!hintOk) continue;
    if (fk.fromTable == from.name && fk.toTable == item.name) found.push_back({&fk, true});
    if (fk.toTable == from.name && fk.fromTable == item.name && fk.fromTable != fk.toTable) found.push_back({&fk, false});
  }
  if (found.empty()) {
    RestError e{400, "PGRST200", "Could not find a relationship between '" + from.name + "' and '" + item.name + "' in the schema cache"};
    e.hint = "Perhaps you meant a different table name or a foreign key hint.";
    throw e;
  }
  if (found.size() > 1) {
    RestError e{300, "PGRST201", "Could not embed because more than one relationship was found for '" + from.name + "' and '" + item.name + "'"};
    e.hint = "Try changing '" + item.name + "' to one of the foreign key names with '!'";
    nlohmann::json det = nlohmann::json::array();
    for (auto& r : found) det.push_back({{"relationship", r.fk->name}, {"cardinality", r.toOne ? "many-to-one" : "one-to-many"}});
    e.details = det;
    throw e;
  }
  return found[0];
}

std::string selectListSql(const SchemaCache& sc, const Table& t, const std::vector<SelectItem>& items,
                          const std::string& alias, const std::string& path, const QueryParts& q, SqlBuilder& b,
                          std::vector<std::string>& innerConds);

std::string embedJoinCondition(const Relationship& rel, const std::string& parentAlias, const std::string& childAlias) {
  std::string cond;
  for (std::size_t i = 0; i < rel.fk->fromColumns.size(); ++i) {
    if (i) cond += " AND ";
    if (rel.toOne)
      cond += quoteIdent(childAlias) + "." + quoteIdent(rel.fk->toColumns[i]) + " = " + quoteIdent(parentAlias) + "." +
              quoteIdent(rel.fk->fromColumns[i]);
    else
      cond += quoteIdent(childAlias) + "." + quoteIdent(rel.fk->fromColumns[i]) + " = " + quoteIdent(parentAlias) + "." +
              quoteIdent(rel.fk->toColumns[i]);
  }
  return cond;
}

std::string embedSql(const SchemaCache& sc, const Table& parent, const SelectItem& item, const std::string& parentAlias,
                     const std::string& path, const QueryParts& q, SqlBuilder& b, std::vector<std::string>& innerConds) {
  const Table* child = sc.table(item.name);
  if (!child) {
    RestError e{400, "PGRST200", "Could not find a relationship between '" + parent.name + "' and '" + item.name + "' in the schema cache"};
    throw e;
  }
  Relationship rel = findRelationship(sc, parent, item);
  std::string childAlias = b.nextAlias();
  std::string key = path.empty() ? (item.alias.empty() ? item.name : item.alias) : path + "." + (item.alias.empty() ? item.name : item.alias);
  std::string where = embedJoinCondition(rel, parentAlias, childAlias);
  std::string order;
  auto eo = q.embeds.find(key);
  if (eo == q.embeds.end() && !item.alias.empty()) eo = q.embeds.find(path.empty() ? item.name : path + "." + item.name);
  if (eo != q.embeds.end()) {
    for (auto& f : eo->second.filters) where += " AND " + filterSql(f, *child, childAlias, b);
    order = orderSql(eo->second.order, *child, childAlias);
  }
  std::vector<std::string> childInner;
  std::string list = selectListSql(sc, *child, item.children, childAlias, key, q, b, childInner);
  for (auto& c : childInner) where += " AND " + c;
  std::string from = " FROM public." + quoteIdent(child->name) + " " + quoteIdent(childAlias) + " WHERE " + where;
  std::string e = "_e" + childAlias;
  if (item.inner) innerConds.push_back("EXISTS (SELECT 1" + from + ")");
  if (rel.toOne)
    return "(SELECT row_to_json(" + e + ") FROM (SELECT " + list + from + " LIMIT 1) " + e + ")";
  return "(SELECT coalesce(json_agg(" + e + "), '[]'::json) FROM (SELECT " + list + from +
         (order.empty() ? "" : " ORDER BY " + order) + ") " + e + ")";
}

std::string selectListSql(const SchemaCache& sc, const Table& t, const std::vector<SelectItem>& items,
                          const std::string& alias, const std::string& path, const QueryParts& q, SqlBuilder& b,
                          std::vector<std::string>& innerConds) {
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
      out += embedSql(sc, t, it, alias, path, q, b, innerConds) + " AS " + quoteIdent(it.alias.empty() ? it.name : it.alias);
    }
  }
  return out;
}

std::string whereSql(const Table& t, const QueryParts& q, const std::string& alias, SqlBuilder& b) {
  std::string w;
  for (auto& f : q.filters) w += (w.empty() ? "" : " AND ") + filterSql(f, t, alias, b);
  for (auto& l : q.logic) w += (w.empty() ? "" : " AND ") + logicSql(l, t, alias, b);
  return w;
}

// ---------------------------------------------------------------- preferences

struct Prefer {
  std::string ret = "minimal";
  bool countExact = false;
  std::string resolution;
  bool missingDefault = false;
  bool rollback = false;
};

Prefer parsePrefer(const Request& req) {
  Prefer p;
  std::string h = req.header("prefer");
  for (auto& raw : splitTopLevel(h, ',')) {
    std::string item = trimCopy(raw);
    if (item == "return=representation") p.ret = "representation";
    else if (item == "return=minimal") p.ret = "minimal";
    else if (item == "return=headers-only") p.ret = "headers-only";
    else if (item == "count=exact" || item == "count=planned" || item == "count=estimated") p.countExact = true;
    else if (item == "resolution=merge-duplicates") p.resolution = "merge";
    else if (item == "resolution=ignore-duplicates") p.resolution = "ignore";
    else if (item == "missing=default") p.missingDefault = true;
    else if (item == "tx=rollback") p.rollback = true;
  }
  return p;
}

bool wantsObject(const Request& req) {
  return req.header("accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

RestError singularError(long n) {
  RestError e{406, "PGRST116", "JSON object requested, multiple (or no) rows returned"};
  e.details = "The result contains " + std::to_string(n) + " rows";
  return e;
}

std::string contentRange(long offset, long n, std::optional<long> total) {
  std::string t = total ? std::to_string(*total) : "*";
  if (n <= 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + n - 1) + "/" + t;
}

// The single element of a JSON array text.
std::string firstElement(const std::string& arrayText) {
  auto j = nlohmann::json::parse(arrayText, nullptr, false);
  if (!j.is_array() || j.empty()) return "null";
  return j[0].dump();
}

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

// ---------------------------------------------------------------- handlers

Response readRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q, const Prefer& pref) {
  SqlBuilder b;
  std::string alias = b.nextAlias();
  std::vector<std::string> innerConds;
  std::string list = selectListSql(*sc, t, q.select, alias, "", q, b, innerConds);
  std::string where = whereSql(t, q, alias, b);
  for (auto& c : innerConds) where += (where.empty() ? "" : " AND ") + c;
  std::string from = " FROM public." + quoteIdent(t.name) + " " + quoteIdent(alias) + (where.empty() ? "" : " WHERE " + where);
  std::string order = orderSql(q.order, t, alias);
  std::string inner = "SELECT " + list + from + (order.empty() ? "" : " ORDER BY " + order);
  if (q.limit) inner += " LIMIT " + std::to_string(*q.limit);
  if (q.offset) inner += " OFFSET " + std::to_string(*q.offset);
  std::string sql = "SELECT count(*), coalesce(json_agg(_r), '[]'::json)" +
                    std::string(pref.countExact ? ", (SELECT count(*)" + from + ")" : "") + " FROM (" + inner + ") _r";
  PgResult r = Db::user().readAs(caller.role, caller.claimsJson, req.method, sql, b.params);
  long n = std::stol(r.get(0, 0));
  std::optional<long> total;
  if (pref.countExact) total = std::stol(r.get(0, 2));
  Response resp;
  if (wantsObject(req)) {
    if (n != 1) return restErrorResponse(singularError(n));
    resp = Response::rawJson(200, firstElement(r.get(0, 1)));
  } else {
    resp = Response::rawJson(200, r.get(0, 1));
  }
  resp.set("Content-Range", contentRange(q.offset.value_or(0), n, total));
  if (req.method == "HEAD") resp.isHead = true;
  return resp;
}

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

Response finishWrite(const Request& req, ClaimsTx& tx, const std::string& sql, const Params& params, const Prefer& pref,
                     bool representation, int okStatus) {
  PgResult r = tx.exec(sql, params);
  long n = representation ? std::stol(r.get(0, 0)) : r.affected();
  bool single = wantsObject(req);
  if (single && n != 1) return restErrorResponse(singularError(n));
  if (pref.rollback) tx.conn().rollbackQuietly();
  else tx.commit();
  Response resp;
  if (representation) {
    resp = Response::rawJson(okStatus == 204 ? 200 : okStatus, single ? firstElement(r.get(0, 1)) : r.get(0, 1));
  } else {
    resp = Response::empty(okStatus);
  }
  resp.set("Content-Range", "*/" + (pref.countExact ? std::to_string(n) : std::string("*")));
  if (representation) resp.set("Preference-Applied", "return=representation");
  return resp;
}

std::string representationSql(const SchemaCache& sc, const Table& t, const QueryParts& q, const std::string& cte, SqlBuilder& b) {
  std::string alias = b.nextAlias();
  std::vector<std::string> innerConds;
  std::string list = selectListSql(sc, t, q.select, alias, "", q, b, innerConds);
  std::string where;
  for (auto& c : innerConds) where += (where.empty() ? " WHERE " : " AND ") + c;
  return " SELECT count(*), coalesce(json_agg(_r), '[]'::json) FROM (SELECT " + list + " FROM " + cte + " " +
         quoteIdent(alias) + where + ") _r";
}

nlohmann::json requireJsonBody(const Request& req) {
  auto body = parseJsonBody(req.body.empty() ? "{}" : req.body);
  if (!body) {
    RestError e{400, "PGRST102", "Empty or invalid json"};
    throw e;
  }
  return *body;
}

Response insertRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q, const Prefer& pref) {
  nlohmann::json body = requireJsonBody(req);
  if (body.is_object()) body = nlohmann::json::array({body});
  if (!body.is_array()) {
    RestError e{400, "PGRST102", "All object keys must match"};
    throw e;
  }
  for (auto& row : body)
    if (!row.is_object()) {
      RestError e{400, "PGRST102", "All object keys must match"};
      throw e;
    }
  std::vector<std::string> cols = writeColumns(t, q, body);
  SqlBuilder b;
  std::string colList;
  for (auto& c : cols) colList += (colList.empty() ? "" : ", ") + quoteIdent(c);
  std::string target = "public." + quoteIdent(t.name);
  std::string sql;
  if (cols.empty()) {
    sql = "INSERT INTO " + target + " DEFAULT VALUES";
  } else if (pref.missingDefault && body.size() > 1) {
    // Keys a row leaves out take the column default rather than null.
    std::string values;
    for (auto& row : body) {
      std::string p = b.add(row.dump()), tuple;
      for (auto& c : cols)
        tuple += (tuple.empty() ? "" : ", ") +
                 (row.contains(c) ? "(json_populate_record(NULL::" + target + ", " + p + "::json))." + quoteIdent(c)
                                  : std::string("DEFAULT"));
      values += (values.empty() ? "(" : ", (") + tuple + ")";
    }
    sql = "INSERT INTO " + target + " (" + colList + ") VALUES " + values;
  } else {
    std::string p = b.add(body.dump());
    sql = "INSERT INTO " + target + " (" + colList + ") SELECT " + colList + " FROM json_populate_recordset(NULL::" + target +
          ", " + p + "::json) _j";
  }
  std::string resolution = pref.resolution;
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
  bool repr = pref.ret == "representation";
  if (repr) sql = "WITH _w AS (" + sql + " RETURNING *)" + representationSql(*sc, t, q, "_w", b);
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, sql, b.params, pref, repr, 201);
}

Response updateRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q, const Prefer& pref) {
  nlohmann::json body = requireJsonBody(req);
  if (!body.is_object()) {
    RestError e{400, "PGRST102", "Empty or invalid json"};
    throw e;
  }
  if (q.filters.empty() && q.logic.empty()) {
    RestError e{400, "21000", "UPDATE requires a WHERE clause"};
    e.hint = "Add a filter to the request";
    throw e;
  }
  std::vector<std::string> cols = writeColumns(t, q, nlohmann::json::array({body}));
  bool repr = pref.ret == "representation";
  if (cols.empty()) {
    Response r = repr ? Response::rawJson(200, wantsObject(req) ? "null" : "[]") : Response::empty(204);
    return r;
  }
  SqlBuilder b;
  std::string alias = b.nextAlias();
  std::string target = "public." + quoteIdent(t.name);
  std::string p = b.add(body.dump());
  std::string set;
  for (auto& c : cols) set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = _v." + quoteIdent(c);
  std::string where = whereSql(t, q, alias, b);
  std::string sql = "UPDATE " + target + " AS " + quoteIdent(alias) + " SET " + set + " FROM json_populate_record(NULL::" +
                    target + ", " + p + "::json) _v WHERE " + where;
  if (repr) sql = "WITH _w AS (" + sql + " RETURNING " + quoteIdent(alias) + ".*)" + representationSql(*sc, t, q, "_w", b);
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, sql, b.params, pref, repr, 204);
}

Response deleteRows(const Request& req, const Caller& caller, const Table& t, Sc sc, const QueryParts& q, const Prefer& pref) {
  if (q.filters.empty() && q.logic.empty()) {
    RestError e{400, "21000", "DELETE requires a WHERE clause"};
    e.hint = "Add a filter to the request";
    throw e;
  }
  SqlBuilder b;
  std::string alias = b.nextAlias();
  std::string where = whereSql(t, q, alias, b);
  std::string sql = "DELETE FROM public." + quoteIdent(t.name) + " AS " + quoteIdent(alias) + " WHERE " + where;
  bool repr = pref.ret == "representation";
  if (repr) sql = "WITH _w AS (" + sql + " RETURNING " + quoteIdent(alias) + ".*)" + representationSql(*sc, t, q, "_w", b);
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  return finishWrite(req, tx, sql, b.params, pref, repr, 204);
}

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

Response callFunction(const Request& req, const Caller& caller, const std::string& name, const QueryParts& q, const Prefer& pref) {
  nlohmann::json args = nlohmann::json::object();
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
  const Function* fn = pick(*sc);
  if (!fn) {
    sc = Schema::refresh();
    fn = pick(*sc);
  }
  if (!fn) {
    std::string keys;
    for (auto& [k, v] : args.items()) keys += (keys.empty() ? "" : ", ") + k;
    RestError e{404, "PGRST202",
                "Could not find the function public." + name + (keys.empty() ? " without parameters" : "(" + keys + ")") +
                    " in the schema cache"};
    e.hint = "Perhaps you meant to call the function with different parameters";
    throw e;
  }
  SqlBuilder b;
  std::string call = "public." + quoteIdent(fn->name) + "(";
  bool first = true;
  for (auto& a : fn->args) {
    if (!args.contains(a.name)) continue;
    call += (first ? "" : ", ") + quoteIdent(a.name) + " := " + b.add(argValue(args[a.name], a.type)) + "::" + a.type;
    first = false;
  }
  call += ")";
  std::string sql;
  bool single = wantsObject(req);
  if (fn->returnsVoid) sql = "SELECT " + call;
  else if (fn->returnsSet) sql = "SELECT count(*), coalesce(json_agg(_r), '[]'::json) FROM " + call + " _r";
  else sql = "SELECT 1, to_json(" + call + ")";
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
  PgResult r = tx.exec(sql, b.params);
  if (fn->returnsSet && single && std::stol(r.get(0, 0)) != 1) return restErrorResponse(singularError(std::stol(r.get(0, 0))));
  if (pref.rollback) tx.conn().rollbackQuietly();
  else tx.commit();
  if (fn->returnsVoid) return Response::empty(204);
  std::string out = r.isNull(0, 1) ? "null" : r.get(0, 1);
  if (fn->returnsSet && single) out = firstElement(out);
  Response resp = Response::rawJson(200, out);
  if (req.method == "HEAD") resp.isHead = true;
  return resp;
}

}  // namespace

int statusForSqlState(const std::string& s, bool authenticated) {
  auto cls = s.substr(0, 2);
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
  if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" || cls == "40" || cls == "55" ||
      cls == "57" || cls == "58" || cls == "F0" || cls == "HV" || cls == "P0" || cls == "XX")
    return 500;
  return 400;
}

Response restErrorResponse(const RestError& e) {
  return Response::json(e.status, {{"code", e.code}, {"details", e.details}, {"hint", e.hint}, {"message", e.message}});
}

Response restDbError(const DbError& e, bool authenticated) {
  auto orNull = [](const std::string& s) -> nlohmann::json { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); };
  if (e.connectionLost)
    return Response::json(503, {{"code", "PGRST001"}, {"details", e.message}, {"hint", nullptr},
                                {"message", "Database client error. Retrying the connection."}});
  return Response::json(statusForSqlState(e.sqlstate, authenticated),
                        {{"code", e.sqlstate}, {"details", orNull(e.details)}, {"hint", orNull(e.hint)}, {"message", e.message}});
}

// Gateway-level key check shared by the REST and storage interfaces.
std::optional<Response> requireApiKey(const Request& req) {
  std::string key = apiKey(req);
  if (key.empty())
    return Response::json(401, {{"message", "No API key found in request"},
                                {"hint", "No `apikey` request header or url param was found."}});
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
  if (token.empty()) token = apiKey(req);
  TokenCheck tc = checkToken(token, caller);
  if (tc != TokenCheck::Ok) {
    RestError e{401, tc == TokenCheck::Expired || tc == TokenCheck::WrongAudience ? "PGRST303" : "PGRST301", describe(tc)};
    Response r = restErrorResponse(e);
    r.set("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + std::string(describe(tc)) + "\"");
    return r;
  }
  bool authenticated = caller.role != "anon";
  if (req.body.size() > config().maxJsonBodyBytes)
    return restErrorResponse({413, "PGRST413", "Payload too large", "The request body exceeds " + std::to_string(config().maxJsonBodyBytes) + " bytes"});
  try {
    if (sub.empty() || sub == "/") return Response::json(200, {{"swagger", "2.0"}, {"info", {{"title", "NortaVale local REST"}}}});
    std::string name = sub.substr(1);
    bool isRpc = startsWith(name, "rpc/");
    std::string schemaHeader = req.header(req.method == "GET" || req.method == "HEAD" ? "accept-profile" : "content-profile");
    if (!schemaHeader.empty() && schemaHeader != "public") {
      RestError e{406, "PGRST106", "The schema must be one of the following: public"};
      throw e;
    }
    QueryParts q = parseQueryParts(req, isRpc);
    Prefer pref = parsePrefer(req);
    if (isRpc) {
      if (req.method != "GET" && req.method != "POST" && req.method != "HEAD") {
        RestError e{405, "PGRST101", "Cannot use the " + req.method + " method on RPC"};
        throw e;
      }
      return callFunction(req, caller, name.substr(4), q, pref);
    }
    if (name.find('/') != std::string::npos) {
      RestError e{404, "PGRST125", "Invalid path specified in request URL"};
      throw e;
    }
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

}  // namespace nv::server
