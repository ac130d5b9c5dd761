#pragma once
#include "http.h"

namespace nv::server {

// Runs on a worker thread; may block on the database or SMTP.
Response handleRequest(const Request& req);

Response handleRest(const Request& req, const std::string& sub);
Response handleAuth(const Request& req, const std::string& sub);
Response handleStorage(const Request& req, const std::string& sub);

} // namespace nv::server
