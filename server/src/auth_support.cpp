// Shared by the auth endpoints: checks, the user row, redirects, callers.
#include "auth_support.h"

#include <regex>

#include "context.h"
#include "redirect.h"

namespace nv::server::auth {

namespace {

constexpr int kMinPasswordLength = 8;
// Longer addresses are refused before they reach a query or a key of the
// sign-in counters (an index entry has a size limit).
constexpr std::size_t kMaxEmailLength = 255;

const char* kUserCols = "auth.nv_user_json(u)";

bool allowedRedirect(const std::string& url) {
  return nv::server::redirectAllowed(url, config().siteUrl, config().redirectAllowList);
}

} // namespace

void checkEmailLength(const std::string& email) {
  if (email.size() > kMaxEmailLength) throw AuthError{400, "validation_failed", "An email address is too long"};
}

std::string normaliseEmail(const std::string& raw) {
  std::string e = toLower(trimCopy(raw));
  checkEmailLength(e);
  static const std::regex re(R"(^[^\s@<>()\[\],;:"\\]+@[^\s@<>()\[\],;:"\\]+\.[^\s@<>()\[\],;:"\\]+$)");
  if (!std::regex_match(e, re))
    throw AuthError{400, "validation_failed", "Unable to validate email address: invalid format"};
  return e;
}

void checkPasswordStrength(const std::string& pw) {
  // Length counts characters, not bytes.
  std::size_t chars = 0;
  // A byte of the form 10xxxxxx continues a UTF-8 character and is not counted, so "é" (two bytes)
  // counts once and the minimum is reached in characters.
  for (unsigned char c : pw) chars += (c & 0xC0) != 0x80;
  if (chars < kMinPasswordLength)
    throw AuthError{422,
                    "weak_password",
                    "Password should be at least 8 characters.",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}}};
  // The upper limit counts bytes, not characters: eight three-byte characters pass the minimum at
  // 24 bytes, while 25 such characters (75 bytes) are refused.
  if (pw.size() > 72)
    throw AuthError{422,
                    "weak_password",
                    "Password cannot be longer than 72 characters",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}}};
}

// The size limit is checked before parsing, and an empty body counts as "{}"; arrays, scalars and
// bad JSON all give the same 400.
json bodyJson(const Request& req) {
  if (req.body.size() > config().maxJsonBodyBytes) throw AuthError{413, "request_too_large", "Request body too large"};
  auto j = parseJsonBody(req.body.empty() ? "{}" : req.body);
  if (!j || !j->is_object()) throw AuthError{400, "bad_json", "Could not parse request body as JSON"};
  return *j;
}

// A missing key, a null or a non-string value all give the empty string, so callers cannot tell
// them apart.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Answers JSON null when no row has the id; deleted users are not filtered here, unlike
// userIdByEmail.
json loadUser(PgConn& db, const std::string& id) {
  auto r = db.exec(std::string("SELECT ") + kUserCols + " FROM auth.users u WHERE u.id = $1::uuid", {id});
  if (r.rows() == 0) return nullptr;
  return json::parse(r.get(0, 0));
}

std::optional<std::string> userIdByEmail(PgConn& db, const std::string& email) {
  // The argument is expected already normalised; the column is lower-cased under the "C"
  // collation, and soft-deleted users never match.
  auto r = db.exec("SELECT id FROM auth.users WHERE lower(email COLLATE \"C\") = $1 AND deleted_at IS NULL", {email});
  if (r.rows() == 0) return std::nullopt;
  return r.get(0, 0);
}

// For example, a requested address outside the allow-list with no stored one yields
// config().siteUrl.
std::string redirectTarget(const std::string& requested, const std::string& stored) {
  if (allowedRedirect(requested)) return requested;
  if (allowedRedirect(stored)) return stored;
  return config().siteUrl;
}

// Order matters for the answer: no token gives 401, a bad or non-user token 403, then a session
// named in the token must still belong to the user, then the user must not be deleted. Tokens
// without a session id skip the session lookup.
UserCaller requireUser(const Request& req, PgConn& db) {
  std::string token = bearerToken(req);
  if (token.empty()) throw AuthError{401, "no_authorization", "This endpoint requires a Bearer token"};
  Caller c;
  TokenCheck tc = checkToken(token, c);
  if (tc != TokenCheck::Ok) throw AuthError{403, "bad_jwt", describe(tc)};
  if (c.role != "authenticated" || c.userId.empty())
    throw AuthError{403, "bad_jwt", "invalid claim: missing sub claim"};
  if (!c.sessionId.empty()) {
    auto r = db.exec("SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid", {c.sessionId, c.userId});
    if (r.rows() == 0) throw AuthError{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
  }
  auto r = db.exec("SELECT 1 FROM auth.users WHERE id = $1::uuid AND deleted_at IS NULL", {c.userId});
  if (r.rows() == 0) throw AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"};
  return {c.userId, c.sessionId};
}

// Only a valid token with role "service_role" passes; an absent token gives 401, anything else
// 403.
void requireServiceRole(const Request& req) {
  Caller c;
  TokenCheck tc = checkToken(bearerToken(req), c);
  if (tc == TokenCheck::Missing) throw AuthError{401, "no_authorization", "This endpoint requires a Bearer token"};
  if (tc != TokenCheck::Ok) throw AuthError{403, "bad_jwt", describe(tc)};
  if (c.role != "service_role") throw AuthError{403, "not_admin", "User not allowed"};
}

// Top-level keys only: {"a":1,"b":2} with {"b":null,"c":3} gives {"a":1,"c":3}; a nested object in
// the updates replaces the old value whole, and a non-object base starts empty.
json mergeMetadata(json base, const json& updates) {
  if (!base.is_object()) base = json::object();
  for (auto& [k, v] : updates.items()) {
    if (v.is_null()) base.erase(k);
    else base[k] = v;
  }
  return base;
}

} // namespace nv::server::auth
