#pragma once
#include <string>

#include "config.h"
#include "http.h"

namespace nv::server {

const Config& config();
void setConfig(Config c);

// Who is calling, from the bearer token (or the public key when there is none).
struct Caller {
  std::string role; // anon | authenticated | service_role
  json claims = json::object();
  std::string claimsJson = "{}";
  std::string userId;
  std::string sessionId;
  std::string token;
};

enum class TokenCheck { Ok, Missing, Malformed, BadSignature, Expired, WrongAudience, BadRole };

// Verifies a token signed with the instance secret. User tokens must carry
// aud "authenticated"; the keys carry role anon or service_role and no aud.
TokenCheck checkToken(const std::string& token, Caller& out);
std::string bearerToken(const Request& req);
std::string apiKey(const Request& req);
const char* describe(TokenCheck c);

} // namespace nv::server
