#pragma once
// Administration with the service key: invitations, links without mail, users.
#include <string>

#include "http.h"

namespace nv::server::auth {

Response invite(const Request& req);
Response generateLink(const Request& req);
// /admin/users and /admin/users/<id>; rest is what follows /admin/users.
Response adminUsers(const Request& req, const std::string& rest);

} // namespace nv::server::auth
