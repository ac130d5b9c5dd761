#pragma once
// Sessions: password, refresh and PKCE grants, the signed-in user, sign-out.
#include <string>

#include "db.h"
#include "http.h"

namespace nv::server::auth {

// A new session with its first refresh token; the token answer.
json issueSession(PgConn& db, const std::string& userId, const std::string& method);

Response tokenPassword(const Request& req, const json& body);
Response tokenRefresh(const json& body);
Response tokenPkce(const json& body);
Response getUser(const Request& req);
Response putUser(const Request& req);
Response logout(const Request& req);

} // namespace nv::server::auth
