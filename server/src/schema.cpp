/*
 * Reads the public schema's catalog into an immutable SchemaCache shared through shared_ptr. The
 * cache holds tables and views with their columns, primary and foreign keys, and functions. load
 * runs the catalog queries on the admin connection and swaps the result in under a mutex. get
 * returns the current cache, loading one the first time; refresh reloads unless the last load was
 * under a second ago. A reader holding an older pointer keeps that cache alive after a swap.
 */
#include "schema.h"

#include <chrono>

#include "db.h"

namespace nv::server {

// Each " is doubled, and the whole name is wrapped in quotes: a"b gives "a""b".
std::string quoteIdent(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// An exact-name linear search; returns nullptr when absent.
const Column* Table::column(const std::string& n) const {
  for (auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

const Table* SchemaCache::table(const std::string& n) const {
  auto it = tables.find(n);
  return it == tables.end() ? nullptr : &it->second;
}

namespace {
// Guards gCache and gLoaded only. The catalog queries of load run outside it; only the swap is
// locked.
std::mutex gMutex;
std::shared_ptr<const SchemaCache> gCache;
std::chrono::steady_clock::time_point gLoaded;

// Reads between the outer braces. Inside quotes, a backslash takes the next character, except when
// that character is the closing brace. any tells {} (no elements) apart from {""} (one empty
// element). For example {a,"c d"} gives [a, c d].
std::vector<std::string> parseTextArray(const std::string& s) {
  // {a,b,"c d"} as printed by PostgreSQL
  std::vector<std::string> out;
  if (s.size() < 2) return out;
  std::string cur;
  bool quoted = false, any = false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '\\' && i + 2 < s.size()) cur += s[++i];
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
      any = true;
    }
  }
  if (any || !cur.empty()) out.push_back(cur);
  return out;
}
} // namespace

std::shared_ptr<const SchemaCache> Schema::load() {
  auto cache = std::make_shared<SchemaCache>();
  PgConn& db = Db::admin();
  db.rollbackQuietly();
  // Ordinary and partitioned tables count as tables; views, materialized views and foreign tables
  // are marked as views.
  auto rel =
      db.execFirst("SELECT c.relname, c.relkind::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE n.nspname = 'public' AND c.relkind IN ('r','v','m','p','f')");
  for (int i = 0; i < rel.rows(); ++i) {
    Table t;
    t.schema = "public";
    t.name = rel.get(i, 0);
    t.isView = rel.get(i, 1) != "r" && rel.get(i, 1) != "p";
    cache->tables[t.name] = t;
  }
  auto cols = db.exec(
      "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
      "a.atthasdef OR a.attidentity <> '', ty.typname "
      "FROM pg_attribute a JOIN pg_type ty ON ty.oid = a.atttypid JOIN pg_class c ON c.oid = a.attrelid JOIN "
      "pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = 'public' AND c.relkind IN ('r','v','m','p','f') AND a.attnum > 0 AND NOT a.attisdropped "
      "ORDER BY c.relname, a.attnum");
  // Rows come ordered by attnum, so each table's columns keep their definition order. Rows for
  // relations not in the map are skipped.
  for (int i = 0; i < cols.rows(); ++i) {
    auto it = cache->tables.find(cols.get(i, 0));
    if (it == cache->tables.end()) continue;
    it->second.columns.push_back(
        {cols.get(i, 1), cols.get(i, 2), cols.get(i, 5), cols.get(i, 3) == "t", cols.get(i, 4) == "t"});
  }
  auto keys = db.exec(
      "SELECT con.contype::text, con.conname, c.relname, "
      "  ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(n, o) "
      "        JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n ORDER BY k.o), "
      "  f.relname, "
      "  ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(n, o) "
      "        JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n ORDER BY k.o) "
      "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      "LEFT JOIN pg_class f ON f.oid = con.confrelid LEFT JOIN pg_namespace fn ON fn.oid = f.relnamespace "
      "WHERE n.nspname = 'public' AND con.contype IN ('p','f') AND (con.contype = 'p' OR fn.nspname = 'public') "
      "ORDER BY con.conname");
  // A primary key fills its table's key list. A foreign key keeps both column lists in constraint
  // order, so position i of one pairs with position i of the other. Foreign keys are read only
  // when both tables are in public.
  for (int i = 0; i < keys.rows(); ++i) {
    if (keys.get(i, 0) == "p") {
      auto it = cache->tables.find(keys.get(i, 2));
      if (it != cache->tables.end()) it->second.primaryKey = parseTextArray(keys.get(i, 3));
    } else {
      cache->foreignKeys.push_back({keys.get(i, 1), keys.get(i, 2), parseTextArray(keys.get(i, 3)), keys.get(i, 4),
                                    parseTextArray(keys.get(i, 5))});
    }
  }
  auto fns =
      db.exec("SELECT p.proname, coalesce(p.proargnames, '{}'::text[]), "
              "  ARRAY(SELECT format_type(t, NULL) FROM unnest(p.proargtypes::oid[]) t), "
              "  coalesce(p.proargmodes::text[], '{}'::text[]), p.pronargs, p.pronargdefaults, "
              "  format_type(p.prorettype, NULL), p.proretset, t.typtype::text, "
              "  p.prorettype = 'void'::regtype "
              "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type t ON t.oid = p.prorettype "
              "WHERE n.nspname = 'public' AND p.prokind = 'f' AND p.prorettype <> 'trigger'::regtype");
  // proargtypes lists input arguments only. When modes exist, the names cover every argument, so
  // only in, inout and variadic names are kept to line up with the types. An argument without a
  // name gets "".
  for (int i = 0; i < fns.rows(); ++i) {
    Function f;
    f.name = fns.get(i, 0);
    auto names = parseTextArray(fns.get(i, 1));
    auto types = parseTextArray(fns.get(i, 2));
    auto modes = parseTextArray(fns.get(i, 3));
    int nargs = std::stoi(fns.get(i, 4));
    int ndefaults = std::stoi(fns.get(i, 5));
    // proargnames covers all arguments (with OUT ones) when modes are present.
    std::vector<std::string> inNames;
    if (modes.empty()) inNames = names;
    else
      for (std::size_t k = 0; k < modes.size() && k < names.size(); ++k)
        if (modes[k] == "i" || modes[k] == "b" || modes[k] == "v") inNames.push_back(names[k]);
    // The last ndefaults arguments are marked as having defaults: with 3 arguments and 1 default,
    // only the third is.
    for (int k = 0; k < nargs && k < int(types.size()); ++k)
      f.args.push_back({k < int(inNames.size()) ? inNames[k] : std::string(), types[k], k >= nargs - ndefaults});
    f.returnType = fns.get(i, 6);
    f.returnsSet = fns.get(i, 7) == "t";
    f.returnsComposite = fns.get(i, 8) == "c" || f.returnType == "record";
    f.returnsVoid = fns.get(i, 9) == "t";
    cache->functions.emplace(f.name, f);
  }
  // Only the swap and its timestamp are locked; the new cache was built without the lock.
  std::lock_guard lock(gMutex);
  gCache = cache;
  gLoaded = std::chrono::steady_clock::now();
  return cache;
}

std::shared_ptr<const SchemaCache> Schema::get() {
  {
    std::lock_guard lock(gMutex);
    if (gCache) return gCache;
  }
  return load();
}

std::shared_ptr<const SchemaCache> Schema::refresh() {
  {
    std::lock_guard lock(gMutex);
    // Reloads at most once a second. A call within a second of the last load returns the current
    // cache.
    if (gCache && std::chrono::steady_clock::now() - gLoaded < std::chrono::seconds(1)) return gCache;
  }
  return load();
}

} // namespace nv::server
