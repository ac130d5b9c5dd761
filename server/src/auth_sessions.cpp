// Sessions: the grants that hand out tokens, the user's own record, sign-out,
// and the sign-in counters.
#include "auth_sessions.h"

#include "auth_support.h"
#include "context.h"
#include "crypto.h"

namespace nv::server::auth {

namespace {

// Sign-in refuses longer passwords before hashing; new passwords are held to
// the 72 bytes bcrypt uses (checkPasswordStrength).
constexpr std::size_t kMaxPasswordBytes = 1024;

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

// Access token for an existing session (refresh).
json sessionForExisting(PgConn& db, const std::string& userId, const std::string& sessionId,
                        const std::string& refresh) {
  return sessionAnswer(db, userId, sessionId, refresh, "password");
}

// The sign-in counters an attempt is counted under: its address, and its
// client address under the same key as every other per-client limit (IPv6:
// one /64 network).
struct SignInKeys {
  std::string email, client;
};

// Takes one attempt before the password is checked, in a transaction of its
// own: the database counts it atomically under both keys
// (auth.nv_take_sign_in_attempt), so concurrent attempts, also through other
// servers on the same database, never check more passwords than the limits
// allow. Beyond either limit: 429 and the password is not checked.
void takeSignInAttempt(PgConn& db, const SignInKeys& k) {
  AdminTx tx(db);
  auto r = db.exec("SELECT auth.nv_take_sign_in_attempt($1, $2::int, $3, $4::int, $5::int)",
                   {k.email, std::to_string(config().signInFailuresPerEmail), k.client,
                    std::to_string(config().signInFailuresPerPeer), std::to_string(config().signInWindowSeconds)});
  if (r.get(0, 0) != "t") throw AuthError{429, "over_request_rate_limit", "Request rate limit reached"};
  tx.commit();
}

// The limits count wrong passwords: a right one gives its attempt back.
void returnSignInAttempt(PgConn& db, const SignInKeys& k) {
  db.exec("SELECT auth.nv_return_sign_in_attempt($1, $2)", {k.email, k.client});
}

} // namespace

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

Response tokenPassword(const Request& req, const json& b) {
  std::string email = toLower(trimCopy(str(b, "email")));
  std::string password = str(b, "password");
  if (email.empty() || password.empty()) throw AuthError{400, "validation_failed", "missing email or phone"};
  checkEmailLength(email);
  if (password.size() > kMaxPasswordBytes)
    throw AuthError{422, "validation_failed",
                    "Password cannot be longer than " + std::to_string(kMaxPasswordBytes) + " bytes"};
  const SignInKeys keys{"email:" + email, "ip:" + req.clientOrPeer()};
  PgConn& db = Db::admin();
  takeSignInAttempt(db, keys);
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
  if (!ok) throw AuthError{400, "invalid_credentials", "Invalid login credentials"};
  returnSignInAttempt(db, keys);
  if (r.get(0, 1) != "t") {
    tx.commit();
    throw AuthError{400, "email_not_confirmed", "Email not confirmed"};
  }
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

} // namespace nv::server::auth
