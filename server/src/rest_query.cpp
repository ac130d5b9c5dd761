/*
 * Turns a request's query parameters and its Prefer header into the QueryParts and Prefer values
 * the REST handlers build statements from. parseQueryParts sends each key to its parser: select to
 * SelectParser, or/and trees to LogicParser, order/limit/offset to their own parsers, dotted keys
 * to per-embed filters or ordering, and remaining keys to column filters or, for rpc calls,
 * function arguments. Each parser scans one string with a single cursor, tracks quotes and
 * parentheses, and throws a 400 RestError built by parseError on malformed input. Nesting depth
 * and the number of conditions are bounded by kMaxEmbedDepth, kMaxLogicDepth and kMaxLogicTerms.
 */
#include "rest_query.h"

#include <set>

#include "http.h"

namespace nv::server {

namespace {

// Every parse failure is a 400 with code PGRST100; details are set only when given.
RestError parseError(const std::string& msg, const std::string& details = {}) {
  RestError e{400, "PGRST100", msg};
  if (!details.empty()) e.details = details;
  return e;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

SelectItem starItem() {
  SelectItem it;
  it.kind = SelectItem::Star;
  return it;
}

// select=item,item(...),alias:item!hint(...),col::cast — recursive descent
// over one cursor: each character is looked at once and the recursion is as
// deep as the embedding, which is capped.
class SelectParser {
public:
  // Keeps a reference to s, which must outlive the parser.
  explicit SelectParser(const std::string& s) : s_(s) {}

  std::vector<SelectItem> parse() {
    auto items = parseItems(0);
    // parseItems also stops at a top-level ')', so a stray closer such as "a)b" leaves pos_ short
    // of the end and is reported here.
    if (pos_ != s_.size()) throw fail("unbalanced parentheses");
    return items;
  }

private:
  RestError fail(const std::string& details) const {
    return parseError("failed to parse select parameter (" + s_ + ")", details);
  }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  std::vector<SelectItem> parseItems(int depth) {
    std::vector<SelectItem> items;
    skipSpace();
    // An empty list, as in "select=" or "books()", becomes a single star item.
    if (pos_ == s_.size() || s_[pos_] == ')') {
      items.push_back(starItem());
      return items;
    }
    for (;;) {
      items.push_back(parseItem(depth));
      skipSpace();
      if (pos_ == s_.size() || s_[pos_] == ')') return items;
      if (s_[pos_] != ',') throw fail("unexpected text after )");
      ++pos_;
    }
  }

  SelectItem parseItem(int depth) {
    std::size_t start = pos_;
    bool quoted = false;
    // Quotes toggle and shield '(' ')' ',' so a quoted name may contain them.
    for (; pos_ < s_.size(); ++pos_) {
      char c = s_[pos_];
      if (c == '"') quoted = !quoted;
      else if (!quoted && (c == '(' || c == ')' || c == ',')) break;
    }
    if (quoted) throw fail("unbalanced parentheses or quotes");
    std::string head = trimCopy(s_.substr(start, pos_ - start));
    if (head.empty()) throw fail("empty item");
    SelectItem it;
    auto colon = head.find(':');
    // A single ':' splits off an alias, "::" starts a cast; "n:name::text" gives alias n, while
    // "name::text" has no alias.
    if (colon != std::string::npos && head.compare(colon, 2, "::") != 0) {
      it.alias = unquote(head.substr(0, colon));
      head = head.substr(colon + 1);
    }
    if (pos_ < s_.size() && s_[pos_] == '(') {
      // Depth is checked before descending, so recursion never exceeds kMaxEmbedDepth.
      if (depth + 1 > kMaxEmbedDepth) {
        RestError e = fail("embedded resources are nested deeper than " + std::to_string(kMaxEmbedDepth) + " levels");
        e.message = "failed to parse select parameter: embedding too deep";
        throw e;
      }
      ++pos_;
      it.kind = SelectItem::Embed;
      // The name is the text before the first '!'; each later part is inner, left, or a hint, the
      // last hint winning. "author!fk_a!inner" gives name author, hint fk_a, inner true.
      auto bang = head.find('!');
      it.name = unquote(head.substr(0, bang));
      while (bang != std::string::npos) {
        auto next = head.find('!', bang + 1);
        std::string h =
            trimCopy(head.substr(bang + 1, next == std::string::npos ? std::string::npos : next - bang - 1));
        if (h == "inner") it.inner = true;
        else if (h == "left") it.inner = false;
        else it.hint = h;
        bang = next;
      }
      it.children = parseItems(depth + 1);
      // The children must be closed by ')' at this level.
      if (pos_ == s_.size() || s_[pos_] != ')') throw fail("unbalanced parentheses or quotes");
      ++pos_;
      return it;
    }
    auto dc = head.find("::");
    if (dc != std::string::npos) {
      it.cast = trimCopy(head.substr(dc + 2));
      head = head.substr(0, dc);
      // Only casts from isAllowedCast pass, so the cast text is from a fixed list.
      if (!isAllowedCast(it.cast)) throw fail("unsupported cast " + it.cast);
    }
    head = trimCopy(head);
    if (head == "*") {
      it.kind = SelectItem::Star;
    } else {
      // JSON path selectors are refused outright.
      if (head.find("->") != std::string::npos) throw fail("JSON paths are not supported");
      it.name = unquote(head);
    }
    return it;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

// or=(a.eq.1,and(b.gt.2,c.is.null)) — one cursor, nesting and the number of
// conditions capped.
class LogicParser {
public:
  explicit LogicParser(const std::string& v) : v_(v) {}

  Logic parse(bool isOr, bool negate) {
    std::size_t end = v_.size();
    while (end > 0 && isSpace(v_[end - 1])) --end;
    skipSpace();
    // The value must be wrapped in parentheses, e.g. or=(a.eq.1).
    if (pos_ >= end || v_[pos_] != '(' || v_[end - 1] != ')') throw fail("expected (...)");
    Logic l = parseGroup(isOr, negate, 1);
    skipSpace();
    if (pos_ != v_.size()) throw fail("unexpected text after )");
    return l;
  }

private:
  RestError fail(const std::string& details) const {
    return parseError("\"failed to parse logic tree (" + v_ + ")\" (line 1, column 1)", details);
  }

  void skipSpace() {
    while (pos_ < v_.size() && isSpace(v_[pos_])) ++pos_;
  }

  bool startsHere(std::string_view word) const { return v_.compare(pos_, word.size(), word) == 0; }

  Logic parseGroup(bool isOr, bool negate, int depth) {
    // The outer group is depth 1; the check runs on entry to each group.
    if (depth > kMaxLogicDepth)
      throw fail("logic trees are nested deeper than " + std::to_string(kMaxLogicDepth) + " levels");
    Logic l;
    l.isOr = isOr;
    l.negate = negate;
    ++pos_; // '('
    for (;;) {
      skipSpace();
      bool nestedNegate = false;
      std::size_t save = pos_;
      // "not." applies to a nested group; if no or( or and( follows, pos_ is restored so the whole
      // text is parsed as a condition.
      if (startsHere("not.")) {
        nestedNegate = true;
        pos_ += 4;
      }
      if (startsHere("or(") || startsHere("and(")) {
        bool nestedOr = startsHere("or(");
        // Steps over "or" or "and" only, leaving the '(' that parseGroup skips.
        pos_ += nestedOr ? 2 : 3;
        l.children.push_back(parseGroup(nestedOr, nestedNegate, depth + 1));
      } else {
        pos_ = save;
        l.filters.push_back(parseCondition());
        // terms_ counts conditions across the whole tree, not per group.
        if (++terms_ > kMaxLogicTerms)
          throw fail("logic trees hold at most " + std::to_string(kMaxLogicTerms) + " conditions");
      }
      skipSpace();
      if (pos_ >= v_.size()) throw fail("expected (...)");
      if (v_[pos_] == ')') {
        ++pos_;
        return l;
      }
      if (v_[pos_] != ',') throw fail("unexpected text after )");
      ++pos_;
    }
  }

  // column.op.value up to the next ',' or ')' outside parentheses and quotes.
  Filter parseCondition() {
    std::size_t start = pos_;
    int depth = 0;
    bool quoted = false;
    for (; pos_ < v_.size(); ++pos_) {
      char c = v_[pos_];
      if (quoted) {
        if (c == '\\') ++pos_;
        else if (c == '"') quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    // Ending inside quotes or with open parentheses is refused.
    if (quoted || depth != 0) throw fail("unbalanced parentheses or quotes");
    std::string p = trimCopy(v_.substr(start, pos_ - start));
    auto dot = p.find('.');
    if (dot == std::string::npos) throw fail("missing operator");
    // Splits at the first dot: the column before it, the operator and value after it.
    Filter f = parseFilterValue(p.substr(0, dot), p.substr(dot + 1));
    // Surrounding quotes are stripped except for in, whose items parseInList unquotes one by one.
    if (f.value.size() >= 2 && f.value.front() == '"' && f.value.back() == '"' && f.op != "in")
      f.value = f.value.substr(1, f.value.size() - 2);
    return f;
  }

  const std::string& v_;
  std::size_t pos_ = 0;
  std::size_t terms_ = 0;
};

} // namespace

// Splits on sep only outside quotes and parentheses; "a,b(c,d),\"e,f\"" gives a, b(c,d) and "e,f"
// with quotes and spaces kept. At least one piece is always returned; empty input gives one empty
// string. A closer without an opener throws at once.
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
      if (depth < 0) throw parseError("\"failed to parse (" + s + ")\"", "unbalanced parentheses");
      if (c == sep && depth == 0) {
        out.push_back(cur);
        cur.clear();
        continue;
      }
    }
    cur += c;
  }
  if (depth != 0 || quoted) throw parseError("failed to parse (" + s + ")", "unbalanced parentheses or quotes");
  out.push_back(cur);
  return out;
}

std::string unquote(std::string s) {
  s = trimCopy(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Exact, case-sensitive match against a fixed set of type names.
bool isAllowedCast(const std::string& cast) {
  static const std::set<std::string> casts{
      "text",    "int",  "integer", "int4", "int8",  "bigint", "numeric",     "float8",   "double precision",
      "boolean", "bool", "date",    "json", "jsonb", "uuid",   "timestamptz", "timestamp"};
  return casts.count(cast) > 0;
}

std::vector<SelectItem> parseSelect(const std::string& s) { return SelectParser(s).parse(); }

// The expression has the form [not.]op.value, split at the first dot after the optional prefix, so
// the value may hold dots: "not.like.a.b" gives negate, like, "a.b".
Filter parseFilterValue(const std::string& column, const std::string& expr) {
  Filter f;
  f.column = column;
  std::string rest = expr;
  if (startsWith(rest, "not.")) {
    f.negate = true;
    rest = rest.substr(4);
  }
  auto dot = rest.find('.');
  if (dot == std::string::npos)
    throw parseError("\"failed to parse filter (" + expr + ")\" (line 1, column 1)", "missing operator");
  f.op = rest.substr(0, dot);
  f.value = rest.substr(dot + 1);
  static const std::set<std::string> ops{"eq",   "neq",   "lt", "lte", "gt",    "gte",
                                         "like", "ilike", "in", "is",  "match", "imatch"};
  if (!ops.count(f.op))
    throw parseError("\"failed to parse filter (" + expr + ")\" (line 1, column 1)", "unknown operator " + f.op);
  return f;
}

Logic parseLogic(const std::string& key, const std::string& value) {
  bool negate = startsWith(key, "not.");
  std::string k = negate ? key.substr(4) : key;
  return LogicParser(value).parse(k == "or", negate);
}

// Quoted items keep their inner text and allow backslash escapes; unquoted items are trimmed. "()"
// gives an empty list; "( a ,\"b,c\",d)" gives a, b,c and d.
std::vector<std::string> parseInList(const std::string& v) {
  std::string s = trimCopy(v);
  if (s.size() < 2 || s.front() != '(' || s.back() != ')')
    throw parseError("\"failed to parse filter (in." + v + ")\" (line 1, column 4)", "expected (a,b,...)");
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
  if (quoted) throw parseError("\"failed to parse filter (in." + v + ")\" (line 1, column 4)", "unbalanced quotes");
  out.push_back(wasQuoted ? cur : trimCopy(cur));
  return out;
}

// Each comma-separated term is column then modifiers; "name.desc.nullslast" gives desc with nulls
// 2, nullsfirst gives 1. Empty terms are skipped and unknown modifiers are refused.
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
      else
        throw parseError("\"failed to parse order (" + s + ")\" (line 1, column 1)", "unexpected \"" + parts[i] + "\"");
    }
    out.push_back(o);
  }
  return out;
}

// The whole string must be consumed and the number non-negative; empty, non-numeric, out-of-range
// and negative input all map to the same error.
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

QueryParts parseQueryParts(const std::vector<std::pair<std::string, std::string>>& query, const std::string& method,
                           bool isRpc) {
  QueryParts q;
  for (auto& [key, value] : query) {
    // A repeated select replaces the earlier one.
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
      // The last dot splits an embed path from a column or "order": books.title=eq.x filters embed
      // books on title, books.order=title.desc orders it.
      auto dot = key.rfind('.');
      if (dot != std::string::npos) {
        std::string embed = key.substr(0, dot), last = key.substr(dot + 1);
        if (last == "order") q.embeds[embed].order = parseOrder(value);
        else q.embeds[embed].filters.push_back(parseFilterValue(last, value));
        continue;
      }
      // For rpc calls a value without a dot is a function argument, not a filter.
      if (isRpc && value.find('.') == std::string::npos) {
        q.rpcArgs[key] = value;
        continue;
      }
      // On GET a dotted value is also taken as an argument unless the key already is one; on POST
      // it becomes a filter.
      if (isRpc && !q.rpcArgs.count(key) && method == "GET") {
        // A GET rpc argument may itself contain dots; treat it as an argument.
        q.rpcArgs[key] = value;
        continue;
      }
      q.filters.push_back(parseFilterValue(key, value));
    }
  }
  // Without select every column is read.
  if (!q.hasSelect) q.select.push_back(starItem());
  return q;
}

// Unknown items are ignored and later items overwrite earlier ones; planned and estimated counts
// are treated as exact.
Prefer parsePrefer(const std::string& header) {
  Prefer p;
  for (auto& raw : splitTopLevel(header, ',')) {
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

} // namespace nv::server
