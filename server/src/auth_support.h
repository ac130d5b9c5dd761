#pragma once
// What the auth endpoints share: their error, the checks of addresses,
// passwords and bodies, the user as the interface answers it, redirects and
// the callers a request may come from.
#include <optional>
#include <string>

#include "db.h"
#include "http.h"

namespace nv::server::auth {

struct AuthError {
  int status;
  std::string code;
  std::string msg;
  json extra = json::object();
};

// The size and shape checks every endpoint that takes an address applies.
void checkEmailLength(const std::string& email);
std::string normaliseEmail(const std::string& raw);
void checkPasswordStrength(const std::string& pw);
json bodyJson(const Request& req);
// A string member of an object, or empty.
std::string str(const json& j, const char* key);

json loadUser(PgConn& db, const std::string& id);
std::optional<std::string> userIdByEmail(PgConn& db, const std::string& email);

// The requested redirect when the allow-list accepts it, else the stored one,
// else the site address.
std::string redirectTarget(const std::string& requested, const std::string& stored = {});

struct UserCaller {
  std::string userId, sessionId;
};

// A signed-in user with a live session, or AuthError.
UserCaller requireUser(const Request& req, PgConn& db);
void requireServiceRole(const Request& req);
// Metadata updates: keys set, null removes a key.
json mergeMetadata(json base, const json& updates);

} // namespace nv::server::auth
