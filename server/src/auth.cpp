// The authentication interface: sign-up, sign-in, refresh with rotation,
// one-time codes and links by mail, user updates, administration.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <regex>
#include <unordered_map>

#include "context.h"
#include "crypto.h"
#include "db.h"
#include "mailer.h"
#include "redirect.h"
#include "rest.h"
#include "router.h"

namespace nv::server {

namespace {

constexpr int kMinPasswordLength = 8;
// Longer addresses are refused before they reach a query or a key of the
// sign-in counters (an index entry has a size limit).
constexpr std::size_t kMaxEmailLength = 255;
// Sign-in refuses longer passwords before hashing; new passwords are held to
// the 72 bytes bcrypt uses (checkPasswordStrength).
constexpr std::size_t kMaxPasswordBytes = 1024;

struct AuthError {
  int status;
  std::string code;
  std::string msg;
  json extra = json::object();
};

bool newApiVersion(const Request& req) {
  std::string v = req.header("x-supabase-api-version");
  static const std::regex re("^\\d{4}-\\d{2}-\\d{2}$");
  return std::regex_match(v, re) && v >= "2024-01-01";
}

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
  for (unsigned char c : pw) chars += (c & 0xC0) != 0x80;
  if (chars < kMinPasswordLength)
    throw AuthError{422,
                    "weak_password",
                    "Password should be at least 8 characters.",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}}};
  if (pw.size() > 72)
    throw AuthError{422,
                    "weak_password",
                    "Password cannot be longer than 72 characters",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}}};
}

json bodyJson(const Request& req) {
  if (req.body.size() > config().maxJsonBodyBytes) throw AuthError{413, "request_too_large", "Request body too large"};
  auto j = parseJsonBody(req.body.empty() ? "{}" : req.body);
  if (!j || !j->is_object()) throw AuthError{400, "bad_json", "Could not parse request body as JSON"};
  return *j;
}

std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const char* kUserCols = "auth.nv_user_json(u)";

json loadUser(PgConn& db, const std::string& id) {
  auto r = db.exec(std::string("SELECT ") + kUserCols + " FROM auth.users u WHERE u.id = $1::uuid", {id});
  if (r.rows() == 0) return nullptr;
  return json::parse(r.get(0, 0));
}

std::optional<std::string> userIdByEmail(PgConn& db, const std::string& email) {
  auto r = db.exec("SELECT id FROM auth.users WHERE lower(email COLLATE \"C\") = $1 AND deleted_at IS NULL", {email});
  if (r.rows() == 0) return std::nullopt;
  return r.get(0, 0);
}

// A new session with a rotated-from-nothing refresh token and an access token.
// The token answer for a session: a fresh access token with the hosted claims.
json sessionAnswer(PgConn& db, const std::string& userId, const std::string& sessionId, const std::string& refresh,
                   const std::string& method) {
  json user = loadUser(db, userId);
  long long now = nowSeconds();
  long long exp = now + config().jwtExpiry;
  json claims = {{"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"iss", config().externalUrl + "/auth/v1"},
                 {"sub", userId},
                 {"email", user["email"]},
                 {"phone", ""},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", user["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", method}, {"timestamp", now}}})},
                 {"session_id", sessionId},
                 {"is_anonymous", false}};
  return {{"access_token", jwt::sign(claims, config().jwtSecret)},
          {"token_type", "bearer"},
          {"expires_in", config().jwtExpiry},
          {"expires_at", exp},
          {"refresh_token", refresh},
          {"user", user}};
}

// A new session with its first refresh token.
json issueSession(PgConn& db, const std::string& userId, const std::string& method) {
  std::string sessionId = newUuid();
  std::string refresh = randomToken(24);
  db.exec("INSERT INTO auth.sessions (id, user_id) VALUES ($1::uuid, $2::uuid)", {sessionId, userId});
  db.exec("INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id) VALUES ($1, $2::uuid, $3::uuid)",
          {sha256Hex(refresh), userId, sessionId});
  db.exec("UPDATE auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1::uuid", {userId});
  return sessionAnswer(db, userId, sessionId, refresh, method);
}

// Access token for an existing session (refresh).
json sessionForExisting(PgConn& db, const std::string& userId, const std::string& sessionId,
                        const std::string& refresh) {
  return sessionAnswer(db, userId, sessionId, refresh, "password");
}

// ------------------------------------------------------------ redirects

bool allowedRedirect(const std::string& url) {
  return nv::server::redirectAllowed(url, config().siteUrl, config().redirectAllowList);
}

std::string redirectTarget(const std::string& requested, const std::string& stored = {}) {
  if (allowedRedirect(requested)) return requested;
  if (allowedRedirect(stored)) return stored;
  return config().siteUrl;
}

// ------------------------------------------------------------ mail

void consumeMailQuota(PgConn& db, const std::string& email) {
  auto r = db.exec("INSERT INTO auth.mail_rate_limits (email, last_sent_at) VALUES ($1, now()) "
                   "ON CONFLICT (email) DO UPDATE SET last_sent_at = now() "
                   "WHERE auth.mail_rate_limits.last_sent_at < now() - make_interval(secs => $2::int) RETURNING 1",
                   {email, std::to_string(config().emailRateSeconds)});
  if (r.rows() == 0) {
    auto left = db.exec(
        "SELECT greatest(1, ceil(extract(epoch FROM last_sent_at + make_interval(secs => $2::int) - now())))::int "
        "FROM auth.mail_rate_limits WHERE email = $1",
        {email, std::to_string(config().emailRateSeconds)});
    std::string secs = left.rows() ? left.get(0, 0) : std::to_string(config().emailRateSeconds);
    throw AuthError{429, "over_email_send_rate_limit",
                    "For security purposes, you can only request this after " + secs + " seconds."};
  }
}

// Requests that mail or create an account, per client address, in a sliding
// window: a loop of sign-ups or one-time codes for made-up addresses would
// otherwise mail through the studio's SMTP account and grow auth.users without
// end. Held in memory (a restart forgets it); entries whose newest request left
// the window are swept once the table grows.
class PeerWindow {
public:
  bool admit(const std::string& key, int limit, std::chrono::seconds window) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mu_);
    if (seen_.size() >= sweepAt_) {
      for (auto it = seen_.begin(); it != seen_.end();)
        it = it->second.empty() || now - it->second.back() >= window ? seen_.erase(it) : std::next(it);
      sweepAt_ = std::max<std::size_t>(1024, 2 * seen_.size());
    }
    auto& stamps = seen_[key];
    while (!stamps.empty() && now - stamps.front() >= window) stamps.pop_front();
    if (stamps.size() >= std::size_t(limit)) return false;
    stamps.push_back(now);
    return true;
  }

private:
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> seen_;
  std::size_t sweepAt_ = 1024;
};

std::string peerAddress(const Request& req) {
  auto colon = req.peer.rfind(':');
  return colon == std::string::npos ? req.peer : req.peer.substr(0, colon);
}

void consumeClientMailQuota(const Request& req) {
  static PeerWindow window;
  if (config().mailSignUpsPerPeer <= 0) return;
  std::string key = req.client.empty() ? peerAddress(req) : req.client;
  if (!window.admit(key, config().mailSignUpsPerPeer, std::chrono::seconds(config().mailSignUpWindowSeconds)))
    throw AuthError{429, "over_email_send_rate_limit", "Email rate limit exceeded"};
}

struct OneTime {
  std::string code;
  std::string linkToken;
};

OneTime createOneTime(PgConn& db, const std::string& userId, const std::string& type, const std::string& redirect,
                      const std::string& challenge, const std::string& challengeMethod) {
  OneTime t{randomDigits(6), randomToken(24)};
  db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = $2", {userId, type});
  Param ch = challenge.empty() ? Param() : Param(challenge);
  Param chm = challenge.empty() ? Param() : Param(challengeMethod.empty() ? "s256" : toLower(challengeMethod));
  db.exec("INSERT INTO auth.one_time_tokens (user_id, token_type, code_hash, link_hash, redirect_to, code_challenge, "
          "code_challenge_method) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7)",
          {userId, type, sha256Hex(userId + ":" + t.code), sha256Hex(t.linkToken), redirect, ch, chm});
  return t;
}

std::string actionLink(const std::string& linkToken, const std::string& type, const std::string& redirect) {
  return config().externalUrl + "/auth/v1/verify?token=" + urlEncode(linkToken) + "&type=" + type +
         "&redirect_to=" + urlEncode(redirect);
}

std::string htmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

void mailOneTime(const std::string& email, const std::string& type, const OneTime& t, const std::string& redirect) {
  std::string link = actionLink(t.linkToken, type, redirect);
  std::string subject, lead;
  if (type == "recovery") {
    subject = "Reset Your Password";
    lead = "Follow this link to reset the password for your user:";
  } else if (type == "magiclink") {
    subject = "Your Magic Link";
    lead = "Follow this link to login:";
  } else if (type == "invite") {
    subject = "You have been invited";
    lead = "You have been invited to create a user. Follow this link to accept the invite:";
  } else {
    subject = "Confirm Your Signup";
    lead = "Follow this link to confirm your user:";
  }
  Mail m;
  m.to = email;
  m.subject = subject;
  m.text = subject + "\n\n" + lead + "\n" + link + "\n\nAlternatively, enter the code: " + t.code + "\n";
  m.html = "<h2>" + htmlEscape(subject) + "</h2><p>" + htmlEscape(lead) + "</p><p><a href=\"" + htmlEscape(link) +
           "\">" + htmlEscape(subject) + "</a></p><p>Alternatively, enter the code: <strong>" + t.code +
           "</strong></p>";
  try {
    sendMail(m);
  } catch (const std::exception& e) {
    std::string what = type == "recovery"    ? "Error sending recovery email"
                       : type == "magiclink" ? "Error sending magic link email"
                       : type == "invite"    ? "Error sending invite email"
                                             : "Error sending confirmation email";
    throw AuthError{500, "unexpected_failure", what};
  }
}

// ------------------------------------------------------------ callers

struct UserCaller {
  std::string userId, sessionId;
};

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

void requireServiceRole(const Request& req) {
  Caller c;
  TokenCheck tc = checkToken(bearerToken(req), c);
  if (tc == TokenCheck::Missing) throw AuthError{401, "no_authorization", "This endpoint requires a Bearer token"};
  if (tc != TokenCheck::Ok) throw AuthError{403, "bad_jwt", describe(tc)};
  if (c.role != "service_role") throw AuthError{403, "not_admin", "User not allowed"};
}

json mergeMetadata(json base, const json& updates) {
  if (!base.is_object()) base = json::object();
  for (auto& [k, v] : updates.items()) {
    if (v.is_null()) base.erase(k);
    else base[k] = v;
  }
  return base;
}

// ------------------------------------------------------------ endpoints

// Auto-confirmation lets an account sign in at once but proves nothing about
// the address: such accounts carry "email_verified": false in their app
// metadata until a mailed code or link comes back, and the database accepts
// invitations only for proven addresses.
const char* kUnprovenMeta = R"({"email_verified":false})";

Response signup(const Request& req) {
  json b = bodyJson(req);
  std::string email = normaliseEmail(str(b, "email"));
  std::string password = str(b, "password");
  if (password.empty()) throw AuthError{422, "validation_failed", "Signup requires a valid password"};
  checkPasswordStrength(password);
  consumeClientMailQuota(req);
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  PgConn& db = Db::admin();
  AdminTx tx(db);
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  bool confirm = config().mailerAutoconfirm;
  bool unproven = confirm && !config().mailerAutoconfirmProvesEmail;
  auto existing = db.exec("SELECT id, email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email COLLATE \"C\") "
                          "= $1 AND deleted_at IS NULL",
                          {email});
  if (existing.rows() && existing.get(0, 1) == "t")
    throw AuthError{422, "user_already_exists", "User already registered"};
  std::string userId;
  if (existing.rows()) {
    // Never confirmed (a one-time link someone requested, an invitation not
    // yet taken up): the address's owner takes it over with their own
    // password and details; nothing the earlier request set survives.
    userId = existing.get(0, 0);
    db.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {userId});
    db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid", {userId});
    db.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
            "raw_user_meta_data = $3::jsonb, raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) || "
            "CASE WHEN $6 THEN $5::jsonb ELSE '{}'::jsonb END, email_confirmed_at = CASE WHEN $4 THEN now() END, "
            "confirmation_sent_at = CASE WHEN $4 THEN NULL ELSE now() END, updated_at = now() WHERE id = $1::uuid",
            {userId, password, data.dump(), confirm ? "true" : "false", kUnprovenMeta, unproven ? "true" : "false"});
  } else {
    auto r = db.exec(
        "INSERT INTO auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at, "
        "raw_app_meta_data, raw_user_meta_data, created_at, updated_at, confirmation_sent_at) "
        "VALUES ('00000000-0000-0000-0000-000000000000', gen_random_uuid(), 'authenticated', 'authenticated', $1, "
        "extensions.crypt($2, extensions.gen_salt('bf', 10)), CASE WHEN $3 THEN now() END, "
        "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb || CASE WHEN $6 THEN $5::jsonb ELSE '{}'::jsonb "
        "END, "
        "$4::jsonb, now(), now(), CASE WHEN $3 THEN NULL ELSE now() END) RETURNING id",
        {email, password, confirm ? "true" : "false", data.dump(), kUnprovenMeta, unproven ? "true" : "false"});
    userId = r.get(0, 0);
  }
  if (confirm) {
    json session = issueSession(db, userId, "password");
    tx.commit();
    return Response::json(200, session);
  }
  consumeMailQuota(db, email);
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(""));
  OneTime t = createOneTime(db, userId, "signup", redirect, str(b, "code_challenge"), str(b, "code_challenge_method"));
  mailOneTime(email, "signup", t, redirect);
  json user = loadUser(db, userId);
  tx.commit();
  return Response::json(200, user);
}

// Failed sign-ins per address and per client address within the window;
// beyond either limit the password is not even checked.
void checkSignInRate(PgConn& db, const std::string& email, const std::string& peerIp) {
  auto r = db.exec(
      "SELECT coalesce(max(failures) FILTER (WHERE key = $1), 0), coalesce(max(failures) FILTER (WHERE key = $2), 0) "
      "FROM auth.sign_in_failures WHERE key IN ($1, $2) AND first_at > now() - make_interval(secs => $3::int)",
      {"email:" + email, "ip:" + peerIp, std::to_string(config().signInWindowSeconds)});
  if (std::stol(r.get(0, 0)) >= config().signInFailuresPerEmail ||
      std::stol(r.get(0, 1)) >= config().signInFailuresPerPeer)
    throw AuthError{429, "over_request_rate_limit", "Request rate limit reached"};
}

void countSignInFailure(PgConn& db, const std::string& email, const std::string& peerIp) {
  for (const std::string& key : {"email:" + email, "ip:" + peerIp})
    db.exec("INSERT INTO auth.sign_in_failures (key, failures, first_at) VALUES ($1, 1, now()) "
            "ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN auth.sign_in_failures.first_at > now() - "
            "make_interval(secs => $2::int) THEN auth.sign_in_failures.failures + 1 ELSE 1 END, "
            "first_at = CASE WHEN auth.sign_in_failures.first_at > now() - make_interval(secs => $2::int) "
            "THEN auth.sign_in_failures.first_at ELSE now() END",
            {key, std::to_string(config().signInWindowSeconds)});
}

Response tokenPassword(const Request& req, const json& b) {
  std::string email = toLower(trimCopy(str(b, "email")));
  std::string password = str(b, "password");
  if (email.empty() || password.empty()) throw AuthError{400, "validation_failed", "missing email or phone"};
  checkEmailLength(email);
  if (password.size() > kMaxPasswordBytes)
    throw AuthError{422, "validation_failed",
                    "Password cannot be longer than " + std::to_string(kMaxPasswordBytes) + " bytes"};
  std::string peer = peerAddress(req);
  PgConn& db = Db::admin();
  {
    AdminTx tx(db);
    checkSignInRate(db, email, peer);
    tx.commit();
  }
  AdminTx tx(db);
  // Exactly one bcrypt round whether or not the address has an account (a
  // fixed hash of the same cost stands in), so the answer time does not tell.
  auto r = db.exec(
      "SELECT u.id, u.email_confirmed_at IS NOT NULL, coalesce(h.hash = u.encrypted_password, false), "
      "u.banned_until IS NOT NULL AND u.banned_until >= now() "
      "FROM (SELECT 1) one LEFT JOIN auth.users u ON lower(u.email COLLATE \"C\") = $1 AND u.deleted_at IS NULL "
      "CROSS JOIN LATERAL (SELECT extensions.crypt($2, coalesce(nullif(u.encrypted_password, ''), "
      "'$2a$10$abcdefghijklmnopqrstuuJ7qDYw6hSWpVnkoI1dVTiHM8s2iXm3y')) AS hash) h",
      {email, password});
  bool ok = r.rows() && !r.isNull(0, 0) && r.get(0, 2) == "t" && r.get(0, 3) != "t";
  if (!ok) {
    countSignInFailure(db, email, peer);
    tx.commit();
    throw AuthError{400, "invalid_credentials", "Invalid login credentials"};
  }
  if (r.get(0, 1) != "t") throw AuthError{400, "email_not_confirmed", "Email not confirmed"};
  json session = issueSession(db, r.get(0, 0), "password");
  tx.commit();
  return Response::json(200, session);
}

Response tokenRefresh(const json& b) {
  std::string token = str(b, "refresh_token");
  if (token.empty()) throw AuthError{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
  PgConn& db = Db::admin();
  AdminTx tx(db);
  auto r = db.exec(
      "SELECT rt.id, rt.user_id, rt.session_id, rt.revoked, "
      "rt.updated_at > now() - make_interval(secs => $2::int) FROM auth.refresh_tokens rt "
      "JOIN auth.sessions s ON s.id = rt.session_id JOIN auth.users u ON u.id = rt.user_id "
      "WHERE rt.token_hash = $1 AND u.deleted_at IS NULL AND (u.banned_until IS NULL OR u.banned_until < now()) "
      "FOR UPDATE OF rt",
      {sha256Hex(token), std::to_string(config().refreshReuseSeconds)});
  if (r.rows() == 0) throw AuthError{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
  std::string userId = r.get(0, 1), sessionId = r.get(0, 2);
  if (r.get(0, 3) == "t" && r.get(0, 4) == "t") {
    // Rotated moments ago: the answer may have been lost, or another tab
    // refreshed first. Hand out one more token of the same session.
    std::string sibling = randomToken(24);
    db.exec("INSERT INTO auth.refresh_tokens (token_hash, parent_hash, user_id, session_id) VALUES ($1, $2, $3::uuid, "
            "$4::uuid)",
            {sha256Hex(sibling), sha256Hex(token), userId, sessionId});
    json session = sessionForExisting(db, userId, sessionId, sibling);
    tx.commit();
    return Response::json(200, session);
  }
  if (r.get(0, 3) == "t") {
    // A rotated token came back: someone holds a copy. End the whole session.
    db.exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {sessionId});
    tx.commit();
    throw AuthError{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
  }
  std::string next = randomToken(24);
  db.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE id = $1", {r.get(0, 0)});
  db.exec("INSERT INTO auth.refresh_tokens (token_hash, parent_hash, user_id, session_id) VALUES ($1, $2, $3::uuid, "
          "$4::uuid)",
          {sha256Hex(next), sha256Hex(token), userId, sessionId});
  db.exec("UPDATE auth.sessions SET updated_at = now() WHERE id = $1::uuid", {sessionId});
  json session = sessionForExisting(db, userId, sessionId, next);
  tx.commit();
  return Response::json(200, session);
}

Response tokenPkce(const json& b) {
  std::string code = str(b, "auth_code"), verifier = str(b, "code_verifier");
  if (code.empty() || verifier.empty())
    throw AuthError{400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty"};
  PgConn& db = Db::admin();
  AdminTx tx(db);
  auto r = db.exec(
      "DELETE FROM auth.flow_state WHERE auth_code_hash = $1 RETURNING user_id, code_challenge, code_challenge_method, "
      "authentication_method, created_at > now() - interval '10 minutes'",
      {sha256Hex(code)});
  if (r.rows() == 0 || r.get(0, 4) != "t")
    throw AuthError{404, "flow_state_not_found", "invalid flow state, no valid flow state found"};
  std::string expected = r.get(0, 2) == "plain" ? verifier : base64UrlEncode([&] {
    std::string hex = sha256Hex(verifier), raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) raw += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return raw;
  }());
  if (!constantTimeEquals(expected, r.get(0, 1)))
    throw AuthError{400, "bad_code_verifier", "code challenge does not match previously saved code verifier"};
  json session = issueSession(db, r.get(0, 0), r.get(0, 3));
  tx.commit();
  return Response::json(200, session);
}

Response getUser(const Request& req) {
  PgConn& db = Db::admin();
  db.rollbackQuietly();
  UserCaller u = requireUser(req, db);
  return Response::json(200, loadUser(db, u.userId));
}

Response putUser(const Request& req) {
  json b = bodyJson(req);
  PgConn& db = Db::admin();
  AdminTx tx(db);
  UserCaller u = requireUser(req, db);
  if (b.contains("email") && b["email"].is_string()) {
    auto cur = loadUser(db, u.userId);
    if (toLower(trimCopy(b["email"].get<std::string>())) != cur["email"])
      throw AuthError{422, "email_change_not_supported", "Changing the e-mail address is not supported by this server"};
  }
  if (b.contains("password") && b["password"].is_string()) {
    std::string pw = b["password"];
    checkPasswordStrength(pw);
    auto same = db.exec(
        "SELECT encrypted_password = extensions.crypt($2, encrypted_password) FROM auth.users WHERE id = $1::uuid",
        {u.userId, pw});
    if (same.rows() && same.get(0, 0) == "t")
      throw AuthError{422, "same_password", "New password should be different from the old password."};
    db.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
            "updated_at = now() WHERE id = $1::uuid",
            {u.userId, pw});
  }
  if (b.contains("data") && b["data"].is_object()) {
    auto cur = db.exec(
        "SELECT coalesce(raw_user_meta_data, '{}'::jsonb) FROM auth.users WHERE id = $1::uuid FOR UPDATE", {u.userId});
    json merged = mergeMetadata(json::parse(cur.get(0, 0)), b["data"]);
    db.exec("UPDATE auth.users SET raw_user_meta_data = $2::jsonb, updated_at = now() WHERE id = $1::uuid",
            {u.userId, merged.dump()});
  }
  json user = loadUser(db, u.userId);
  tx.commit();
  return Response::json(200, user);
}

Response logout(const Request& req) {
  PgConn& db = Db::admin();
  AdminTx tx(db);
  UserCaller u = requireUser(req, db);
  std::string scope = req.queryParam("scope").value_or("global");
  if (scope == "local") db.exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {u.sessionId});
  else if (scope == "others")
    db.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid", {u.userId, u.sessionId});
  else db.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {u.userId});
  tx.commit();
  return Response::empty(204);
}

Response recover(const Request& req) {
  json b = bodyJson(req);
  std::string email = normaliseEmail(str(b, "email"));
  consumeClientMailQuota(req);
  PgConn& db = Db::admin();
  AdminTx tx(db);
  auto id = userIdByEmail(db, email);
  // An unknown address answers like a known one, so addresses cannot be probed.
  consumeMailQuota(db, email);
  if (id) {
    std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(""));
    OneTime t = createOneTime(db, *id, "recovery", redirect, str(b, "code_challenge"), str(b, "code_challenge_method"));
    db.exec("UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1::uuid", {*id});
    mailOneTime(email, "recovery", t, redirect);
  }
  tx.commit();
  return Response::json(200, json::object());
}

Response otp(const Request& req) {
  json b = bodyJson(req);
  if (!str(b, "phone").empty()) throw AuthError{400, "phone_provider_disabled", "Unsupported phone provider"};
  std::string email = normaliseEmail(str(b, "email"));
  bool create = !b.contains("create_user") || !b["create_user"].is_boolean() || b["create_user"].get<bool>();
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(str(b, "redirect_to")));
  consumeClientMailQuota(req);
  PgConn& db = Db::admin();
  AdminTx tx(db);
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  auto id = userIdByEmail(db, email);
  std::string type = "magiclink";
  if (!id) {
    if (!create) throw AuthError{422, "otp_disabled", "Signups not allowed for otp"};
    auto r = db.exec(
        "INSERT INTO auth.users (instance_id, id, aud, role, email, raw_app_meta_data, raw_user_meta_data, created_at, "
        "updated_at, confirmation_sent_at) VALUES ('00000000-0000-0000-0000-000000000000', gen_random_uuid(), "
        "'authenticated', 'authenticated', $1, '{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $2::jsonb, "
        "now(), now(), now()) RETURNING id",
        {email, data.dump()});
    id = r.get(0, 0);
    type = "signup";
  }
  consumeMailQuota(db, email);
  OneTime t = createOneTime(db, *id, type, redirect, str(b, "code_challenge"), str(b, "code_challenge_method"));
  mailOneTime(email, type, t, redirect);
  tx.commit();
  return Response::json(200, json::object());
}

std::vector<std::string> typesFor(const std::string& type) {
  if (type == "email") return {"signup", "magiclink", "invite"};
  if (type == "signup" || type == "magiclink" || type == "invite" || type == "recovery") return {type};
  return {};
}

struct Verified {
  std::string userId, type, redirect, challenge, challengeMethod;
};

std::string typeList(const std::vector<std::string>& types) {
  std::string s = "{";
  for (std::size_t i = 0; i < types.size(); ++i) s += (i ? "," : "") + types[i];
  return s + "}";
}

// Finds and consumes a mailed code or link; throws otp_expired otherwise.
Verified consumeOneTime(PgConn& db, const std::string& type, const std::string& email, const std::string& code,
                        const std::string& linkToken) {
  AuthError expired{403, "otp_expired", "Token has expired or is invalid"};
  auto types = typesFor(type);
  if (types.empty()) throw AuthError{400, "validation_failed", "Verify requires a verification type"};
  PgResult r;
  if (!linkToken.empty()) {
    r = db.exec(
        "DELETE FROM auth.one_time_tokens WHERE link_hash = $1 AND token_type = ANY($2::text[]) RETURNING user_id, "
        "token_type, coalesce(redirect_to, ''), coalesce(code_challenge, ''), coalesce(code_challenge_method, ''), "
        "created_at > now() - make_interval(secs => $3::int)",
        {sha256Hex(linkToken), typeList(types), std::to_string(config().otpExpiry)});
  } else {
    std::string e = toLower(trimCopy(email));
    checkEmailLength(e);
    auto id = userIdByEmail(db, e);
    if (!id || code.empty()) throw expired;
    r = db.exec(
        "DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND code_hash = $2 AND token_type = ANY($3::text[]) "
        "AND attempts < 5 RETURNING user_id, token_type, coalesce(redirect_to, ''), coalesce(code_challenge, ''), "
        "coalesce(code_challenge_method, ''), created_at > now() - make_interval(secs => $4::int)",
        {*id, sha256Hex(*id + ":" + trimCopy(code)), typeList(types), std::to_string(config().otpExpiry)});
    if (r.rows() == 0) {
      // Wrong guesses use up the outstanding codes.
      db.exec("UPDATE auth.one_time_tokens SET attempts = attempts + 1 WHERE user_id = $1::uuid AND token_type = "
              "ANY($2::text[])",
              {*id, typeList(types)});
    }
  }
  if (r.rows() == 0 || r.get(0, 5) != "t") throw expired;
  Verified v{r.get(0, 0), r.get(0, 1), r.get(0, 2), r.get(0, 3), r.get(0, 4)};
  db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = $2", {v.userId, v.type});
  // The code or link came back from the mailbox: the address is proven.
  db.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
          "raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) - 'email_verified', updated_at = now() "
          "WHERE id = $1::uuid",
          {v.userId});
  return v;
}

Response verifyPost(const Request& req) {
  json b = bodyJson(req);
  std::string type = str(b, "type");
  std::string tokenHash = str(b, "token_hash");
  std::string token = str(b, "token");
  PgConn& db = Db::admin();
  AdminTx tx(db);
  Verified v;
  try {
    v = consumeOneTime(db, type, str(b, "email"), token, tokenHash);
  } catch (const AuthError&) {
    tx.commit(); // keeps the count of wrong guesses
    throw;
  }
  tx.commit(); // the code is used up even if the session cannot be made
  AdminTx tx2(db);
  json session = issueSession(db, v.userId, v.type == "recovery" ? "recovery" : "otp");
  tx2.commit();
  return Response::json(200, session);
}

std::string fragmentOf(const json& s, const std::string& type) {
  return "access_token=" + urlEncode(s["access_token"]) +
         "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
         "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) +
         "&refresh_token=" + urlEncode(s["refresh_token"]) + "&token_type=bearer&type=" + type;
}

Response redirectTo(const std::string& url) {
  Response r = Response::empty(303);
  r.set("Location", url);
  return r;
}

Response verifyGet(const Request& req) {
  std::string type = req.queryParam("type").value_or("");
  std::string token = req.queryParam("token").value_or("");
  std::string requested = req.queryParam("redirect_to").value_or("");
  PgConn& db = Db::admin();
  Verified v;
  try {
    AdminTx tx(db);
    if (token.empty()) throw AuthError{403, "otp_expired", "Token has expired or is invalid"};
    v = consumeOneTime(db, type, "", "", token);
    tx.commit();
  } catch (const AuthError& e) {
    std::string target = redirectTarget(requested);
    std::string code = e.code == "otp_expired" ? "otp_expired" : e.code;
    std::string desc = e.code == "otp_expired" ? "Email link is invalid or has expired" : e.msg;
    return redirectTo(target.substr(0, target.find('#')) + "#error=access_denied&error_code=" + urlEncode(code) +
                      "&error_description=" + urlEncode(desc));
  }
  std::string target = redirectTarget(requested, v.redirect);
  target = target.substr(0, target.find('#'));
  if (!v.challenge.empty()) {
    std::string authCode = newUuid();
    AdminTx tx(db);
    db.exec("INSERT INTO auth.flow_state (auth_code_hash, user_id, code_challenge, code_challenge_method, "
            "authentication_method) "
            "VALUES ($1, $2::uuid, $3, $4, $5)",
            {sha256Hex(authCode), v.userId, v.challenge, v.challengeMethod, v.type});
    tx.commit();
    return redirectTo(target + (target.find('?') == std::string::npos ? "?" : "&") + "code=" + authCode);
  }
  AdminTx tx(db);
  json session = issueSession(db, v.userId, v.type == "recovery" ? "recovery" : "otp");
  tx.commit();
  return redirectTo(target + "#" + fragmentOf(session, v.type));
}

// Creates an invited account (no password) or answers its id when it is
// still unconfirmed; a confirmed account is an error.
std::string ensureInvitedUser(PgConn& db, const std::string& email, const json& data) {
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  auto r = db.exec("SELECT id, email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email COLLATE \"C\") = $1 "
                   "AND deleted_at IS NULL",
                   {email});
  if (r.rows() && r.get(0, 1) == "t")
    throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
  if (r.rows()) {
    db.exec("UPDATE auth.users SET raw_user_meta_data = coalesce(raw_user_meta_data, '{}'::jsonb) || $2::jsonb, "
            "invited_at = now(), updated_at = now() WHERE id = $1::uuid",
            {r.get(0, 0), data.dump()});
    return r.get(0, 0);
  }
  auto ins = db.exec(
      "INSERT INTO auth.users (instance_id, id, aud, role, email, raw_app_meta_data, raw_user_meta_data, invited_at, "
      "created_at, updated_at) VALUES ('00000000-0000-0000-0000-000000000000', gen_random_uuid(), 'authenticated', "
      "'authenticated', $1, '{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $2::jsonb, now(), now(), "
      "now()) "
      "RETURNING id",
      {email, data.dump()});
  return ins.get(0, 0);
}

Response invite(const Request& req) {
  requireServiceRole(req);
  json b = bodyJson(req);
  std::string email = normaliseEmail(str(b, "email"));
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(str(b, "redirect_to")));
  PgConn& db = Db::admin();
  AdminTx tx(db);
  std::string id = ensureInvitedUser(db, email, data);
  consumeMailQuota(db, email);
  OneTime t = createOneTime(db, id, "invite", redirect, "", "");
  mailOneTime(email, "invite", t, redirect);
  json user = loadUser(db, id);
  tx.commit();
  return Response::json(200, user);
}

Response generateLink(const Request& req) {
  requireServiceRole(req);
  json b = bodyJson(req);
  std::string type = str(b, "type");
  std::string email = normaliseEmail(str(b, "email"));
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  std::string redirect = redirectTarget(str(b, "redirect_to"));
  PgConn& db = Db::admin();
  AdminTx tx(db);
  std::string id;
  if (type == "invite") {
    id = ensureInvitedUser(db, email, data);
  } else if (type == "magiclink" || type == "recovery") {
    auto found = userIdByEmail(db, email);
    if (!found) throw AuthError{404, "user_not_found", "User with this email not found"};
    id = *found;
  } else if (type == "signup") {
    std::string pw = str(b, "password");
    checkPasswordStrength(pw);
    if (userIdByEmail(db, email))
      throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
    auto r = db.exec(
        "INSERT INTO auth.users (instance_id, id, aud, role, email, encrypted_password, raw_app_meta_data, "
        "raw_user_meta_data, "
        "created_at, updated_at, confirmation_sent_at) VALUES ('00000000-0000-0000-0000-000000000000', "
        "gen_random_uuid(), "
        "'authenticated', 'authenticated', $1, extensions.crypt($2, extensions.gen_salt('bf', 10)), "
        "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $3::jsonb, now(), now(), now()) RETURNING id",
        {email, pw, data.dump()});
    id = r.get(0, 0);
  } else {
    throw AuthError{400, "validation_failed", "Invalid email action link type requested: " + type};
  }
  OneTime t = createOneTime(db, id, type, redirect, "", "");
  json user = loadUser(db, id);
  tx.commit();
  json out = user;
  out["action_link"] = actionLink(t.linkToken, type, redirect);
  out["email_otp"] = t.code;
  out["hashed_token"] = t.linkToken;
  out["redirect_to"] = redirect;
  out["verification_type"] = type;
  return Response::json(200, out);
}

Response adminUsers(const Request& req, const std::string& rest) {
  requireServiceRole(req);
  PgConn& db = Db::admin();
  if (rest.empty()) {
    if (req.method == "GET") {
      long page = 1, perPage = 50;
      try {
        page = std::max(1L, std::stol(req.queryParam("page").value_or("1")));
        perPage = std::clamp(std::stol(req.queryParam("per_page").value_or("50")), 1L, 1000L);
      } catch (...) {
        throw AuthError{400, "validation_failed", "Bad Pagination Parameters"};
      }
      db.rollbackQuietly();
      auto r = db.exec(
          "SELECT coalesce(jsonb_agg(auth.nv_user_json(u) ORDER BY u.created_at DESC, u.id), '[]'::jsonb), "
          "(SELECT count(*) FROM auth.users WHERE deleted_at IS NULL) FROM "
          "(SELECT * FROM auth.users WHERE deleted_at IS NULL ORDER BY created_at DESC, id LIMIT $1 OFFSET $2) u",
          {std::to_string(perPage), std::to_string((page - 1) * perPage)});
      Response resp = Response::json(200, {{"users", json::parse(r.get(0, 0))}, {"aud", "authenticated"}});
      resp.set("X-Total-Count", r.get(0, 1));
      return resp;
    }
    if (req.method == "POST") {
      json b = bodyJson(req);
      std::string email = normaliseEmail(str(b, "email"));
      std::string pw = str(b, "password");
      if (!pw.empty()) checkPasswordStrength(pw);
      AdminTx tx(db);
      db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
      if (userIdByEmail(db, email))
        throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
      json meta = b.contains("user_metadata") && b["user_metadata"].is_object() ? b["user_metadata"] : json::object();
      json app = {{"provider", "email"}, {"providers", json::array({"email"})}};
      if (b.contains("app_metadata") && b["app_metadata"].is_object()) app = mergeMetadata(app, b["app_metadata"]);
      bool confirmed = b.value("email_confirm", false);
      auto r =
          db.exec("INSERT INTO auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at, "
                  "raw_app_meta_data, raw_user_meta_data, created_at, updated_at) VALUES "
                  "('00000000-0000-0000-0000-000000000000', "
                  "gen_random_uuid(), 'authenticated', 'authenticated', $1, "
                  "CASE WHEN $2 <> '' THEN extensions.crypt($2, extensions.gen_salt('bf', 10)) END, CASE WHEN $3 THEN "
                  "now() END, "
                  "$4::jsonb, $5::jsonb, now(), now()) RETURNING id",
                  {email, pw, confirmed ? "true" : "false", app.dump(), meta.dump()});
      json user = loadUser(db, r.get(0, 0));
      tx.commit();
      return Response::json(200, user);
    }
    throw AuthError{405, "method_not_allowed", "Method not allowed"};
  }
  std::string id = rest.substr(1);
  static const std::regex uuidRe("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  if (!std::regex_match(id, uuidRe)) throw AuthError{404, "user_not_found", "User not found"};
  AdminTx tx(db);
  json user = loadUser(db, id);
  if (user.is_null()) throw AuthError{404, "user_not_found", "User not found"};
  if (req.method == "GET") return Response::json(200, user);
  if (req.method == "DELETE") {
    db.exec("DELETE FROM auth.users WHERE id = $1::uuid", {id});
    tx.commit();
    return Response::json(200, json::object());
  }
  if (req.method == "PUT") {
    json b = bodyJson(req);
    if (b.contains("password") && b["password"].is_string()) {
      checkPasswordStrength(b["password"]);
      db.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)) WHERE id "
              "= $1::uuid",
              {id, b["password"].get<std::string>()});
    }
    if (b.value("email_confirm", false))
      db.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
              "raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) - 'email_verified' WHERE id = $1::uuid",
              {id});
    if (b.contains("user_metadata") && b["user_metadata"].is_object()) {
      json merged = mergeMetadata(user["user_metadata"], b["user_metadata"]);
      db.exec("UPDATE auth.users SET raw_user_meta_data = $2::jsonb WHERE id = $1::uuid", {id, merged.dump()});
    }
    if (b.contains("app_metadata") && b["app_metadata"].is_object()) {
      json merged = mergeMetadata(user["app_metadata"], b["app_metadata"]);
      db.exec("UPDATE auth.users SET raw_app_meta_data = $2::jsonb WHERE id = $1::uuid", {id, merged.dump()});
    }
    if (b.contains("ban_duration") && b["ban_duration"].is_string()) {
      std::string d = b["ban_duration"];
      db.exec("UPDATE auth.users SET banned_until = CASE WHEN $2 = 'none' THEN NULL ELSE now() + $2::interval END "
              "WHERE id = $1::uuid",
              {id, d});
    }
    db.exec("UPDATE auth.users SET updated_at = now() WHERE id = $1::uuid", {id});
    json out = loadUser(db, id);
    tx.commit();
    return Response::json(200, out);
  }
  throw AuthError{405, "method_not_allowed", "Method not allowed"};
}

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
      resp = verifyGet(req); // opened from a mail: no key
    } else if (sub == "/health") {
      resp = Response::json(200, {{"version", "nv-local"}, {"name", "auth"}, {"description", "NortaVale local auth"}});
    } else {
      if (auto bad = requireApiKey(req)) return *bad;
      if (sub == "/settings" && req.method == "GET") resp = settings();
      else if (sub == "/signup" && req.method == "POST") resp = signup(req);
      else if (sub == "/token" && req.method == "POST") {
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
    resp = authErrorResponse(req, e);
  } catch (const nlohmann::json::exception&) {
    resp = authErrorResponse(req, {400, "validation_failed", "A field has the wrong type"});
  } catch (const DbError& e) {
    if (e.sqlstate == "22P02" || e.sqlstate == "22007" || e.sqlstate == "22008")
      resp = authErrorResponse(req, {400, "validation_failed", "Invalid value: " + e.message});
    else if (e.connectionLost) resp = authErrorResponse(req, {503, "unexpected_failure", "Database unavailable"});
    else resp = authErrorResponse(req, {500, "unexpected_failure", "Database error: " + e.sqlstate});
  }
  if (newApiVersion(req)) resp.set("X-Supabase-Api-Version", "2024-01-01");
  return resp;
}

} // namespace nv::server
