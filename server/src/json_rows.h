#pragma once
// The rows of a result as a JSON array, written straight from libpq's text
// values: the same document PostgreSQL's json_agg(row) gives, without its
// per-value type look-ups (which cost more than the read itself on large lists).
#include <libpq-fe.h>

#include <cstddef>
#include <string>

namespace nv::server {

// Whether the server writes values of this type itself. Values of other types
// (arrays, composites, domains, ranges …) are left to PostgreSQL's to_json.
bool jsonWritableType(Oid type);
// The same decision from a catalog type name as format_type() prints it
// ("numeric(14,2)", "timestamp with time zone", "text[]").
bool jsonWritableTypeName(const std::string& formatType);

enum class JsonRowsStatus { Ok, TooLarge, UnsupportedType };

// Appends the rows of `r` to `out` as [{"col":value,…},…] (or, with
// `firstRowOnly`, the first row's object alone). Text values must be in
// DateStyle ISO. Stops with TooLarge once more than `maxBytes` would be
// written (0: no cap), and with UnsupportedType (writing nothing) when a
// column's type is not one jsonWritableType accepts.
JsonRowsStatus writeJsonRows(const PGresult* r, std::string& out, std::size_t maxBytes = 0, bool firstRowOnly = false);

// PostgreSQL's escape_json: the text quoted, with \" \\ \b \f \n \r \t and
// \u00XX for the other control characters.
void appendJsonString(std::string& out, const char* s, std::size_t n);

} // namespace nv::server
