// The authentication interface's routing table and its error shapes. The
// endpoints live by subject: auth_sessions (grants, the user, sign-out),
// auth_mail (sign-up, codes and links, verification), auth_admin (service key).
#include <regex>

#include "auth_admin.h"
#include "auth_mail.h"
#include "auth_sessions.h"
#include "auth_support.h"
#include "context.h"
#include "rest.h"
#include "router.h"

namespace nv::server {

namespace {

using namespace auth;

// The version header must have exactly the shape dddd-dd-dd. Because the width is fixed, plain
// string comparison orders dates correctly: "2024-05-01" passes and "2023-12-31" does not. A
// missing header is empty and fails the match.
bool newApiVersion(const Request& req) {
  std::string v = req.header("x-supabase-api-version");
  static const std::regex re("^\\d{4}-\\d{2}-\\d{2}$");
  return std::regex_match(v, re) && v >= "2024-01-01";
}

// Newer clients get {code, message}, with code holding the error code text. Older clients get
// {code: HTTP status, error_code, msg}. Fields in extra are written last and override either
// shape.
Response authErrorResponse(const Request& req, const AuthError& e) {
  json body;
  Response r;
  if (newApiVersion(req)) {
    body = {{"code", e.code}, {"message", e.msg}};
  } else {
    body = {{"code", e.status}, {"error_code", e.code}, {"msg", e.msg}};
  }
  for (auto& [k, v] : e.extra.items()) body[k] = v;
  r = Response::json(e.status, body);
  return r;
}

// Every value here is fixed except mailer_autoconfirm, which comes from the server configuration.
Response settings() {
  return Response::json(200, {{"external", {{"email", true}, {"phone", false}, {"anonymous_users", false}}},
                              {"disable_signup", false},
                              {"mailer_autoconfirm", config().mailerAutoconfirm},
                              {"phone_autoconfirm", false},
                              {"sms_provider", ""},
                              {"saml_enabled", false}});
}

} // namespace

Response handleAuth(const Request& req, const std::string& sub) {
  Response resp;
  try {
    if (sub == "/verify" && req.method == "GET") {
      // GET /verify and /health are answered before the API key check. Every other route needs a
      // valid key first.
      resp = verifyGet(req); // opened from a mail: no key
    } else if (sub == "/health") {
      resp = Response::json(200, {{"version", "nv-local"}, {"name", "auth"}, {"description", "NortaVale local auth"}});
    } else {
      // A failed key check returns at once, without the version header added at the end.
      if (auto bad = requireApiKey(req)) return *bad;
      if (sub == "/settings" && req.method == "GET") resp = settings();
      else if (sub == "/signup" && req.method == "POST") resp = signup(req);
      else if (sub == "/token" && req.method == "POST") {
        // The grant type comes from the query string. The body is parsed once and passed to the
        // grant handler.
        std::string grant = req.queryParam("grant_type").value_or("");
        json b = bodyJson(req);
        if (grant == "password") resp = tokenPassword(req, b);
        else if (grant == "refresh_token") resp = tokenRefresh(b);
        else if (grant == "pkce") resp = tokenPkce(b);
        else throw AuthError{400, "validation_failed", "unsupported_grant_type"};
      } else if (sub == "/user" && req.method == "GET") resp = getUser(req);
      else if (sub == "/user" && req.method == "PUT") resp = putUser(req);
      else if (sub == "/logout" && req.method == "POST") resp = logout(req);
      else if (sub == "/recover" && req.method == "POST") resp = recover(req);
      else if (sub == "/otp" && req.method == "POST") resp = otp(req);
      else if (sub == "/magiclink" && req.method == "POST") resp = otp(req);
      else if (sub == "/verify" && req.method == "POST") resp = verifyPost(req);
      else if (sub == "/invite" && req.method == "POST") resp = invite(req);
      else if (sub == "/admin/generate_link" && req.method == "POST") resp = generateLink(req);
      else if (sub == "/admin/users" || startsWith(sub, "/admin/users/")) resp = adminUsers(req, sub.substr(12));
      else throw AuthError{404, "not_found", "Not Found"};
    }
  } catch (const AuthError& e) {
    // Every handler reports errors by throwing. They all end up as the versioned error body built
    // here.
    resp = authErrorResponse(req, e);
  } catch (const nlohmann::json::exception&) {
    // A JSON type error, such as a number where a string is expected, becomes a 400 validation
    // error.
    resp = authErrorResponse(req, {400, "validation_failed", "A field has the wrong type"});
  } catch (const DbError& e) {
    // Three input-format SQL states become 400 responses carrying the database message. A lost
    // connection becomes 503, and any other state becomes 500 with only the state code.
    if (e.sqlstate == "22P02" || e.sqlstate == "22007" || e.sqlstate == "22008")
      resp = authErrorResponse(req, {400, "validation_failed", "Invalid value: " + e.message});
    else if (e.connectionLost) resp = authErrorResponse(req, {503, "unexpected_failure", "Database unavailable"});
    else resp = authErrorResponse(req, {500, "unexpected_failure", "Database error: " + e.sqlstate});
  }
  // The header is added to success and error responses alike, but only for clients that sent a
  // recognised new version.
  if (newApiVersion(req)) resp.set("X-Supabase-Api-Version", "2024-01-01");
  return resp;
}

} // namespace nv::server
