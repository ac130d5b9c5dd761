/*
 * Entry point for every request and the credential helpers the handlers share. handleRequest
 * answers CORS preflight and health probes itself. It then sends the request by path prefix to the
 * REST, auth or storage handler, with the prefix removed. checkToken verifies a JWT against the
 * configured secret and, only on success, fills a Caller. The configuration is one process-wide
 * value written by setConfig and read through config().
 */
#include "router.h"

#include "context.h"
#include "crypto.h"
#include "db.h"

namespace nv::server {

namespace {
// config() hands out a reference to this object, so a later setConfig changes what earlier
// references see.
Config gConfig;
}

const Config& config() { return gConfig; }
void setConfig(Config c) { gConfig = std::move(c); }

std::string bearerToken(const Request& req) {
  std::string h = req.header("authorization");
  // The scheme is matched without regard to case, and the token is trimmed. A header without one
  // gives "", which checkToken reports as Missing.
  if (h.size() > 7 && toLower(h.substr(0, 7)) == "bearer ") return trimCopy(h.substr(7));
  return {};
}

std::string apiKey(const Request& req) {
  std::string k = req.header("apikey");
  // The apikey header wins; the query parameter is read only when the header is empty.
  if (k.empty()) k = req.queryParam("apikey").value_or("");
  return k;
}

const char* describe(TokenCheck c) {
  switch (c) {
  case TokenCheck::Ok: return "ok";
  case TokenCheck::Missing: return "No API key found in request";
  case TokenCheck::Malformed: return "invalid JWT: unable to parse or verify signature, token is malformed";
  case TokenCheck::BadSignature: return "invalid JWT: unable to parse or verify signature, signature is invalid";
  case TokenCheck::Expired: return "JWT expired";
  case TokenCheck::WrongAudience: return "JWT not in audience";
  case TokenCheck::BadRole: return "JWT role is not allowed";
  }
  // Reached only for a value the switch does not name.
  return "invalid JWT";
}

// Checks run in order: empty, then signature and expiry at the current time, then role, then
// audience. out is written only after all pass. An authenticated token needs "authenticated" in
// aud; anon or service_role without aud passes. An aud such as ["x","authenticated"] is accepted.
TokenCheck checkToken(const std::string& token, Caller& out) {
  if (token.empty()) return TokenCheck::Missing;
  auto v = jwt::verify(token, config().jwtSecret, nowSeconds());
  switch (v.status) {
  case jwt::Status::Malformed: return TokenCheck::Malformed;
  case jwt::Status::BadSignature: return TokenCheck::BadSignature;
  case jwt::Status::Expired: return TokenCheck::Expired;
  case jwt::Status::Ok: break;
  }
  auto& c = v.claims;
  std::string role = c.contains("role") && c["role"].is_string() ? c["role"].get<std::string>() : "";
  if (role != "anon" && role != "authenticated" && role != "service_role") return TokenCheck::BadRole;
  if (c.contains("aud")) {
    bool ok = false;
    auto& aud = c["aud"];
    if (aud.is_string()) ok = aud == "authenticated";
    else if (aud.is_array())
      for (auto& a : aud) ok = ok || a == "authenticated";
    if (!ok) return TokenCheck::WrongAudience;
  } else if (role == "authenticated") {
    return TokenCheck::WrongAudience;
  }
  out.role = role;
  out.userId = c.contains("sub") && c["sub"].is_string() ? c["sub"].get<std::string>() : "";
  out.sessionId = c.contains("session_id") && c["session_id"].is_string() ? c["session_id"].get<std::string>() : "";
  out.claimsJson = c.dump();
  out.claims = std::move(c);
  out.token = token;
  return TokenCheck::Ok;
}

Response handleRequest(const Request& req) {
  // Preflight is answered for any path. It echoes the requested headers, or a default list when
  // none are asked, and lets the answer be cached for 86400 s.
  if (req.method == "OPTIONS") {
    Response r = Response::empty(204);
    r.set("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
    std::string asked = req.header("access-control-request-headers");
    r.set("Access-Control-Allow-Headers",
          asked.empty() ? "authorization, apikey, content-type, x-client-info, prefer, accept-profile, "
                          "content-profile, range, x-upsert, x-supabase-api-version, cache-control"
                        : asked);
    r.set("Access-Control-Max-Age", "86400");
    return r;
  }
  const std::string& p = req.path;
  if (p == "/health" || p == "/healthz") {
    try {
      // Any exception from the probe query turns into 503.
      Db::admin().execFirst("SELECT 1");
      return Response::json(200, {{"status", "ok"}});
    } catch (const std::exception&) {
      return Response::json(503, {{"status", "database unavailable"}});
    }
  }
  auto route = [&](const std::string& prefix, auto fn) -> std::optional<Response> {
    if (p == prefix || startsWith(p, prefix + "/")) return fn(req, p.substr(prefix.size()));
    return std::nullopt;
  };
  if (auto r = route("/rest/v1", handleRest)) return *r;
  if (auto r = route("/auth/v1", handleAuth)) return *r;
  if (auto r = route("/storage/v1", handleStorage)) return *r;
  return Response::json(404, {{"message", "no Route matched with those values"}});
}

} // namespace nv::server
