#pragma once
#include <optional>
#include <string>

#include "db.h"
#include "http.h"
#include "rest_query.h"

namespace nv::server {

Response restErrorResponse(const RestError& e);
// PostgreSQL error -> REST status and body (authenticated decides 401 vs 403).
Response restDbError(const DbError& e, bool authenticated);
int statusForSqlState(const std::string& state, bool authenticated);
// The gateway's check that a valid public or service key came with the request.
std::optional<Response> requireApiKey(const Request& req);

} // namespace nv::server
