#pragma once
// What goes through the mailbox: sign-up, one-time codes and links,
// recovery, and their verification.
#include <string>

#include "db.h"
#include "http.h"

namespace nv::server::auth {

// At most one auth mail per address in the interval; AuthError 429 otherwise.
void consumeMailQuota(PgConn& db, const std::string& email);

struct OneTime {
  std::string code;
  std::string linkToken;
};

// A fresh code and link of the type for the user (older ones of that type end).
OneTime createOneTime(PgConn& db, const std::string& userId, const std::string& type, const std::string& redirect,
                      const std::string& challenge, const std::string& challengeMethod);
std::string actionLink(const std::string& linkToken, const std::string& type, const std::string& redirect);
void mailOneTime(const std::string& email, const std::string& type, const OneTime& t, const std::string& redirect);

Response signup(const Request& req);
Response recover(const Request& req);
Response otp(const Request& req);
Response verifyPost(const Request& req);
// Opened from a mail: answers with a redirect, errors included.
Response verifyGet(const Request& req);

} // namespace nv::server::auth
