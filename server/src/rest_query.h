#pragma once
// The REST interface's query language, parsed without touching the database:
// select trees, filters, logic trees, order, limits and preferences. Every
// parser here is one linear pass with bounded nesting, so no query string can
// cost more than its length or exhaust the stack.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nv::server {

// An error in the REST interface's own shape: {code, details, hint, message}.
struct RestError {
  int status;
  std::string code, message;
  nlohmann::json details = nullptr, hint = nullptr;
};

// Embedded resources inside embedded resources: the client uses two levels.
constexpr int kMaxEmbedDepth = 6;
// or=(…)/and=(…) trees: nesting and the number of conditions in one tree.
constexpr int kMaxLogicDepth = 10;
constexpr std::size_t kMaxLogicTerms = 200;

struct SelectItem {
  enum Kind { Star, Col, Embed } kind = Col;
  std::string name, alias, cast, hint;
  bool inner = false;
  std::vector<SelectItem> children;
};

struct Filter {
  std::string column;
  std::string op;
  bool negate = false;
  std::string value;
};

struct Logic { // or=(...) / and=(...)
  bool isOr = true;
  bool negate = false;
  std::vector<Filter> filters;
  std::vector<Logic> children;
};

struct OrderTerm {
  std::string column;
  bool desc = false;
  int nulls = 0; // 0 default, 1 first, 2 last
};

struct EmbedOptions { // filters and order given as "<embed>.<column>=..." / "<embed>.order="
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
};

struct QueryParts {
  std::vector<SelectItem> select;
  bool hasSelect = false;
  std::vector<Filter> filters; // on the main table
  std::vector<Logic> logic;
  std::map<std::string, EmbedOptions> embeds; // key: embed alias or name path "a.b"
  std::vector<OrderTerm> order;
  std::optional<long> limit, offset;
  std::optional<std::string> onConflict, columns;
  std::map<std::string, std::string> rpcArgs; // GET rpc arguments
};

struct Prefer {
  std::string ret = "minimal";
  bool countExact = false;
  std::string resolution;
  bool missingDefault = false;
  bool rollback = false;
};

// Splits at sep outside parentheses and double quotes.
std::vector<std::string> splitTopLevel(const std::string& s, char sep);
std::string unquote(std::string s);

std::vector<SelectItem> parseSelect(const std::string& s);
Filter parseFilterValue(const std::string& column, const std::string& expr);
Logic parseLogic(const std::string& key, const std::string& value);
std::vector<std::string> parseInList(const std::string& v);
std::vector<OrderTerm> parseOrder(const std::string& s);
long parseNonNegative(const std::string& name, const std::string& v);
bool isAllowedCast(const std::string& cast);

QueryParts parseQueryParts(const std::vector<std::pair<std::string, std::string>>& query, const std::string& method,
                           bool isRpc);
Prefer parsePrefer(const std::string& header);

} // namespace nv::server
