/*
 * Turns a libpq text result into JSON text without building a JSON tree. writeJsonRows first maps
 * each column's type id to a Kind through kindOf and refuses the whole result if any column is
 * unknown. It precomputes each quoted key, reserves an estimated size, then appendRow writes row
 * objects, choosing per Kind between bare numbers, raw JSON, quoted text and reshaped timestamps.
 * jsonWritableType and jsonWritableTypeName expose the same type decision to callers that work
 * from type ids or from catalog type names. appendJsonString is the one quoting routine, used for
 * keys and for values.
 */
#include "json_rows.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace nv::server {

namespace {

// Built-in type ids (pg_type.h); fixed across PostgreSQL versions.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kJson = 114, kFloat4 = 700, kFloat8 = 701,
              kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
              kNumeric = 1700, kUuid = 2950, kJsonb = 3802;

enum class Kind { Bool, Number, Raw, Text, Timestamp, TimestampTz };

// Writes kind only when it returns true, so callers test the result rather than the out-parameter.
bool kindOf(Oid type, Kind& kind) {
  switch (type) {
  case kBool: kind = Kind::Bool; return true;
  case kInt2:
  case kInt4:
  case kInt8:
  case kFloat4:
  case kFloat8:
  case kNumeric: kind = Kind::Number; return true;
  // json and jsonb text is already valid JSON and is copied unchanged.
  case kJson:
  case kJsonb: kind = Kind::Raw; return true;
  case kText:
  case kBpchar:
  case kVarchar:
  case kUuid:
  case kDate:
  case kTime: kind = Kind::Text; return true;
  case kTimestamp: kind = Kind::Timestamp; return true;
  case kTimestampTz: kind = Kind::TimestampTz; return true;
  default: return false;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// JSON's number grammar (what PostgreSQL's IsValidJsonNumber accepts): NaN
// and the infinities of float and numeric are not numbers and go as text.
bool validJsonNumber(const char* s, std::size_t n) {
  std::size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  // A leading zero must stand alone: "012" stops after the '0', fails the final i == n check, and
  // is written as text.
  if (s[i] == '0') {
    ++i;
  } else if (isDigit(s[i])) {
    while (i < n && isDigit(s[i])) ++i;
  } else {
    return false;
  }
  // A fraction needs at least one digit: "1." and ".5" are rejected, "-1.5e+3" passes.
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

// Characters escape_json writes as something else than themselves.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> t{};
  // All control characters below 0x20, plus quote and backslash; bytes from 0x80 up pass through
  // unchanged.
  for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

// DateStyle ISO text to the XML Schema form json uses: "T" between date and
// time, and (with a zone) an offset that always has minutes ("+00" → "+00:00").
void appendTimestamp(std::string& out, const char* s, std::size_t n, bool withZone) {
  out += '"';
  std::size_t space = n;
  // Only text starting with a digit is searched for the date/time space; "infinity" and
  // "-infinity" keep space == n and are copied as they are.
  if (n > 0 && isDigit(s[0])) space = std::string_view(s, n).find(' ');
  if (space == std::string_view::npos || space >= n) {
    out.append(s, n); // infinity, -infinity
    out += '"';
    return;
  }
  out.append(s, space);
  out += 'T';
  std::size_t i = space + 1;
  if (!withZone) {
    out.append(s + i, n - i);
    out += '"';
    return;
  }
  while (i < n && (isDigit(s[i]) || s[i] == ':' || s[i] == '.')) ++i;
  // i: the offset's sign; hours follow, then maybe ":MM[:SS]", then maybe " BC".
  std::size_t hoursEnd = i + 1;
  while (hoursEnd < n && isDigit(s[hoursEnd])) ++hoursEnd;
  // Trace for "D 12:30:00+02" where D is the date: the scan stops i at '+', hoursEnd moves past
  // "02" to n, and "12:30:00+02" is copied.
  out.append(s + space + 1, hoursEnd - (space + 1));
  // ":00" is added only when the hours are not already followed by ":MM", so "+02" becomes
  // "+02:00" while "+05:30" is left alone.
  if (i < n && (s[i] == '+' || s[i] == '-') && (hoursEnd >= n || s[hoursEnd] != ':')) out += ":00";
  // Copies whatever follows the hours, such as ":30" or " BC", after any inserted minutes.
  out.append(s + hoursEnd, n - hoursEnd);
  out += '"';
}

struct ColumnWriter {
  // Quoted column name plus colon, built once and reused for every row.
  std::string key; // "name":
  Kind kind;
};

void appendRow(std::string& out, const PGresult* r, int row, const std::vector<ColumnWriter>& cols) {
  out += '{';
  for (std::size_t c = 0; c < cols.size(); ++c) {
    const ColumnWriter& w = cols[c];
    if (c) out += ',';
    out += w.key;
    const int col = int(c);
    // SQL NULL becomes JSON null for every Kind, before the value bytes are read.
    if (PQgetisnull(r, row, col)) {
      out += "null";
      continue;
    }
    const char* v = PQgetvalue(r, row, col);
    const std::size_t n = std::size_t(PQgetlength(r, row, col));
    switch (w.kind) {
    // libpq's text form of boolean is "t" or "f", so only the first byte is checked.
    case Kind::Bool: out += (n > 0 && v[0] == 't') ? "true" : "false"; break;
    case Kind::Number:
      // NaN and the infinities fail the grammar and are written as quoted strings, keeping the
      // document valid JSON.
      if (validJsonNumber(v, n)) out.append(v, n);
      else appendJsonString(out, v, n);
      break;
    case Kind::Raw: out.append(v, n); break;
    case Kind::Text: appendJsonString(out, v, n); break;
    case Kind::Timestamp: appendTimestamp(out, v, n, false); break;
    case Kind::TimestampTz: appendTimestamp(out, v, n, true); break;
    }
  }
  out += '}';
}

} // namespace

bool jsonWritableType(Oid type) {
  Kind k;
  return kindOf(type, k);
}

bool jsonWritableTypeName(const std::string& formatType) {
  // "numeric(14,2)" → "numeric", "timestamp(3) with time zone" → "timestamp with time zone".
  std::string base;
  // Characters inside parentheses are dropped: "numeric(14,2)" gives "numeric", and "timestamp(3)
  // with time zone" gives "timestamp with time zone".
  int depth = 0;
  for (char c : formatType) {
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth == 0) base += c;
  }
  static const char* const kNames[] = {"boolean",
                                       "bool",
                                       "smallint",
                                       "int2",
                                       "integer",
                                       "int",
                                       "int4",
                                       "bigint",
                                       "int8",
                                       "real",
                                       "float4",
                                       "double precision",
                                       "float8",
                                       "numeric",
                                       "decimal",
                                       "text",
                                       "character varying",
                                       "varchar",
                                       "character",
                                       "char",
                                       "bpchar",
                                       "uuid",
                                       "date",
                                       "time without time zone",
                                       "time",
                                       "timestamp with time zone",
                                       "timestamptz",
                                       "timestamp without time zone",
                                       "timestamp",
                                       "json",
                                       "jsonb"};
  // Exact match on the stripped name, so an array such as "text[]" is not writable.
  for (const char* name : kNames)
    if (base == name) return true;
  return false;
}

void appendJsonString(std::string& out, const char* s, std::size_t n) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Unescaped bytes are not copied one at a time; each run is appended in one call when an
    // escape or the end is reached.
    if (!kNeedsEscape[c]) continue;
    out.append(s + run, i - run);
    run = i + 1;
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      static const char hex[] = "0123456789abcdef";
      char buf[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(buf, 6);
    }
    }
  }
  out.append(s + run, n - run);
  out += '"';
}

JsonRowsStatus writeJsonRows(const PGresult* r, std::string& out, std::size_t maxBytes, bool firstRowOnly) {
  const int ncols = PQnfields(r);
  // With firstRowOnly, at most one row is written and no array brackets surround it.
  const int nrows = firstRowOnly ? (PQntuples(r) > 0 ? 1 : 0) : PQntuples(r);
  std::vector<ColumnWriter> cols(static_cast<std::size_t>(ncols));
  std::size_t keysBytes = 0;
  for (int c = 0; c < ncols; ++c) {
    // The check runs before anything is appended, so out is unchanged on UnsupportedType.
    if (!kindOf(PQftype(r, c), cols[std::size_t(c)].kind)) return JsonRowsStatus::UnsupportedType;
    const char* name = PQfname(r, c);
    appendJsonString(cols[std::size_t(c)].key, name, std::strlen(name));
    cols[std::size_t(c)].key += ':';
    // The extra byte per key covers the comma before the next column.
    keysBytes += cols[std::size_t(c)].key.size() + 1;
  }
  const std::size_t start = out.size();
  // One allocation for the common case: values, keys and a little for quoting.
  std::size_t estimate = 2;
  for (int row = 0; row < nrows; ++row) {
    estimate += keysBytes + 8;
    for (int c = 0; c < ncols; ++c) estimate += std::size_t(PQgetlength(r, row, c)) + 2;
  }
  estimate += estimate / 16;
  // Reserving just past the cap is enough, because writing stops once the cap is exceeded.
  if (maxBytes > 0 && estimate > maxBytes) estimate = maxBytes + 1;
  out.reserve(start + estimate);
  if (!firstRowOnly) out += '[';
  for (int row = 0; row < nrows; ++row) {
    if (row) out += ',';
    appendRow(out, r, row, cols);
    if (maxBytes > 0 && out.size() - start > maxBytes) {
      // Cutting back to start drops everything this call wrote and keeps whatever out held before.
      out.resize(start);
      return JsonRowsStatus::TooLarge;
    }
  }
  if (!firstRowOnly) out += ']';
  // Checked again after the closing ']', which can push an output that fit exactly over the cap.
  if (maxBytes > 0 && out.size() - start > maxBytes) {
    out.resize(start);
    return JsonRowsStatus::TooLarge;
  }
  return JsonRowsStatus::Ok;
}

} // namespace nv::server
