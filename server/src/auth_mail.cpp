// Sign-up, one-time codes and links, recovery and verification: everything
// that mails, with the limits on mailing.
#include "auth_mail.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "auth_sessions.h"
#include "auth_support.h"
#include "context.h"
#include "crypto.h"
#include "mailer.h"

namespace nv::server::auth {

namespace {

// Requests that mail or create an account, per client address, in a sliding
// window: a loop of sign-ups or one-time codes for made-up addresses would
// otherwise mail through the studio's SMTP account and grow auth.users without
// end. Held in memory (a restart forgets it); entries whose newest request left
// the window are swept once the table grows.
class PeerWindow {
public:
  // Records one request for key and answers whether it fits. Stamps older than window are dropped
  // from the front of the key's deque. If limit stamps remain, the request is refused and not
  // recorded; otherwise its time is appended. Example: with limit 3, window 60 s and stamps at 0,
  // 10 and 20 s, a call at 30 s is refused, while a call at 61 s drops the 0 s stamp and is
  // admitted. Refusals add no stamp, so they do not lengthen the wait.
  bool admit(const std::string& key, int limit, std::chrono::seconds window) {
    // The time is read before the lock is taken, so a call that waits on the mutex is judged by
    // when it arrived.
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mu_);
    // The sweep runs only once the map reaches sweepAt_ keys, which spreads its cost over many
    // calls. It erases keys with no stamps and keys whose newest stamp (the back) has left the
    // window.
    if (seen_.size() >= sweepAt_) {
      for (auto it = seen_.begin(); it != seen_.end();)
        it = it->second.empty() || now - it->second.back() >= window ? seen_.erase(it) : std::next(it);
      // The next sweep threshold is twice the surviving keys, never below 1024. For example, 3000
      // survivors set it to 6000 and 100 survivors set it to 1024, so a table of mostly live keys
      // is not swept on every call.
      sweepAt_ = std::max<std::size_t>(1024, 2 * seen_.size());
    }
    auto& stamps = seen_[key];
    while (!stamps.empty() && now - stamps.front() >= window) stamps.pop_front();
    // The only caller returns before reaching this when the configured limit is zero or less, so
    // limit is positive here.
    if (stamps.size() >= std::size_t(limit)) return false;
    stamps.push_back(now);
    return true;
  }

private:
  // Guards both seen_ and sweepAt_; admit holds it for its whole body.
  std::mutex mu_;
  // Each key's stamps run oldest at the front to newest at the back, because admit only appends
  // the current time.
  std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> seen_;
  std::size_t sweepAt_ = 1024;
};

// One function-local window is shared by every caller for the life of the process, so signup,
// recover and otp draw on a single budget per client address. A configured limit of zero or less
// turns the check off. A refusal surfaces as 429.
void consumeClientMailQuota(const Request& req) {
  static PeerWindow window;
  if (config().mailSignUpsPerPeer <= 0) return;
  if (!window.admit(req.clientOrPeer(), config().mailSignUpsPerPeer,
                    std::chrono::seconds(config().mailSignUpWindowSeconds)))
    throw AuthError{429, "over_email_send_rate_limit", "Email rate limit exceeded"};
}

// Replaces &, <, > and " with entities so the subject, lead and link can sit in element text and
// in the double-quoted href that mailOneTime builds. All four are replaced in one pass over the
// input, so an & produced by an entity is not escaped again.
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

// Maps the type a client sends to the stored token types it may match. "email" matches signup,
// magiclink or invite, and each of the four stored types matches only itself. Anything else gives
// an empty list, which consumeOneTime rejects as validation_failed.
std::vector<std::string> typesFor(const std::string& type) {
  if (type == "email") return {"signup", "magiclink", "invite"};
  if (type == "signup" || type == "magiclink" || type == "invite" || type == "recovery") return {type};
  return {};
}

// Carries the consumed token's account and stored type (not the requested one) forward, along with
// the redirect and PKCE challenge saved by createOneTime. Fields are empty where the column was
// NULL.
struct Verified {
  std::string userId, type, redirect, challenge, challengeMethod;
};

// Builds a Postgres array literal for the ::text[] casts; for example, signup and magiclink become
// {signup,magiclink}. Elements are written unquoted, which suits the fixed names typesFor returns.
std::string typeList(const std::vector<std::string>& types) {
  std::string s = "{";
  for (std::size_t i = 0; i < types.size(); ++i) s += (i ? "," : "") + types[i];
  return s + "}";
}

// Finds and consumes a mailed code or link; throws otp_expired otherwise.
Verified consumeOneTime(PgConn& db, const std::string& type, const std::string& email, const std::string& code,
                        const std::string& linkToken) {
  // The same error is raised for an unknown address, a wrong code, and a used or stale token, so
  // the answer does not reveal which case occurred.
  AuthError expired{403, "otp_expired", "Token has expired or is invalid"};
  auto types = typesFor(type);
  if (types.empty()) throw AuthError{400, "validation_failed", "Verify requires a verification type"};
  PgResult r;
  // On the link path the link hash alone finds the row, and no attempts are counted. DELETE …
  // RETURNING reads and consumes the row in one statement, so two concurrent uses cannot both
  // obtain it. The last column is a freshness flag checked later; a stale row is deleted all the
  // same.
  if (!linkToken.empty()) {
    r = db.exec(
        "DELETE FROM auth.one_time_tokens WHERE link_hash = $1 AND token_type = ANY($2::text[]) RETURNING user_id, "
        "token_type, coalesce(redirect_to, ''), coalesce(code_challenge, ''), coalesce(code_challenge_method, ''), "
        "created_at > now() - make_interval(secs => $3::int)",
        {sha256Hex(linkToken), typeList(types), std::to_string(config().otpExpiry)});
  } else {
    // Codes are stored hashed with the user id as a prefix, so the account must be found first. An
    // unknown address or an empty code fails with the same otp_expired.
    std::string e = toLower(trimCopy(email));
    checkEmailLength(e);
    auto id = userIdByEmail(db, e);
    if (!id || code.empty()) throw expired;
    // Only tokens with fewer than 5 recorded misses can match, so after five wrong guesses even
    // the right code stops working.
    r = db.exec(
        "DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND code_hash = $2 AND token_type = ANY($3::text[]) "
        "AND attempts < 5 RETURNING user_id, token_type, coalesce(redirect_to, ''), coalesce(code_challenge, ''), "
        "coalesce(code_challenge_method, ''), created_at > now() - make_interval(secs => $4::int)",
        {*id, sha256Hex(*id + ":" + trimCopy(code)), typeList(types), std::to_string(config().otpExpiry)});
    // Every outstanding token of the accepted types for this user gains a miss. verifyPost commits
    // this even though the call then throws.
    if (r.rows() == 0) {
      // Wrong guesses use up the outstanding codes.
      db.exec("UPDATE auth.one_time_tokens SET attempts = attempts + 1 WHERE user_id = $1::uuid AND token_type = "
              "ANY($2::text[])",
              {*id, typeList(types)});
    }
  }
  // Column 5 is the freshness flag; Postgres writes booleans as "t" or "f".
  if (r.rows() == 0 || r.get(0, 5) != "t") throw expired;
  Verified v{r.get(0, 0), r.get(0, 1), r.get(0, 2), r.get(0, 3), r.get(0, 4)};
  // Removes any remaining tokens of the consumed type for this user, so none of them can be used
  // after this one.
  db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = $2", {v.userId, v.type});
  // The code or link came back from the mailbox: the address is proven.
  db.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
          "raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) - 'email_verified', updated_at = now() "
          "WHERE id = $1::uuid",
          {v.userId});
  return v;
}

// Builds the fragment verifyGet appends to the redirect. The tokens are URL-encoded, the expiry
// fields are written as integers, and type is the stored token type.
std::string fragmentOf(const json& s, const std::string& type) {
  return "access_token=" + urlEncode(s["access_token"]) +
         "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
         "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) +
         "&refresh_token=" + urlEncode(s["refresh_token"]) + "&token_type=bearer&type=" + type;
}

// A 303 makes the browser follow the Location with a GET.
Response redirectTo(const std::string& url) {
  Response r = Response::empty(303);
  r.set("Location", url);
  return r;
}

} // namespace

// The limit lives in the database, so every server sharing it sees the same limit. The upsert
// inserts a first row, or moves last_sent_at only when the previous send is older than
// emailRateSeconds. RETURNING yields a row only when one of these happened, so zero rows means the
// address is still inside the interval.
void consumeMailQuota(PgConn& db, const std::string& email) {
  auto r = db.exec("INSERT INTO auth.mail_rate_limits (email, last_sent_at) VALUES ($1, now()) "
                   "ON CONFLICT (email) DO UPDATE SET last_sent_at = now() "
                   "WHERE auth.mail_rate_limits.last_sent_at < now() - make_interval(secs => $2::int) RETURNING 1",
                   {email, std::to_string(config().emailRateSeconds)});
  if (r.rows() == 0) {
    // Reports the remaining wait in whole seconds, rounded up and at least 1. For example, with a
    // 60 s interval and a last send 45.2 s ago, 14.8 s remain and 15 is reported.
    auto left = db.exec(
        "SELECT greatest(1, ceil(extract(epoch FROM last_sent_at + make_interval(secs => $2::int) - now())))::int "
        "FROM auth.mail_rate_limits WHERE email = $1",
        {email, std::to_string(config().emailRateSeconds)});
    // If the row cannot be read back, the full interval is reported.
    std::string secs = left.rows() ? left.get(0, 0) : std::to_string(config().emailRateSeconds);
    throw AuthError{429, "over_email_send_rate_limit",
                    "For security purposes, you can only request this after " + secs + " seconds."};
  }
}

// Any earlier token of the same type for the user is deleted first, so only the newest mailed code
// and link of a type work. Both are stored only as SHA-256 hashes. The code is hashed with the
// user id in front, so the same six digits hash differently for each account.
OneTime createOneTime(PgConn& db, const std::string& userId, const std::string& type, const std::string& redirect,
                      const std::string& challenge, const std::string& challengeMethod) {
  OneTime t{randomDigits(6), randomToken(24)};
  db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid AND token_type = $2", {userId, type});
  // Without a challenge both PKCE columns are NULL. With one, a missing method becomes "s256" and
  // any given method is lowercased, since tokenPkce compares the stored method with "plain"
  // exactly.
  Param ch = challenge.empty() ? Param() : Param(challenge);
  Param chm = challenge.empty() ? Param() : Param(challengeMethod.empty() ? "s256" : toLower(challengeMethod));
  db.exec("INSERT INTO auth.one_time_tokens (user_id, token_type, code_hash, link_hash, redirect_to, code_challenge, "
          "code_challenge_method) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7)",
          {userId, type, sha256Hex(userId + ":" + t.code), sha256Hex(t.linkToken), redirect, ch, chm});
  return t;
}

// The link opens /auth/v1/verify on the external URL, which is verifyGet. The token and redirect
// are URL-encoded; type is inserted as is.
std::string actionLink(const std::string& linkToken, const std::string& type, const std::string& redirect) {
  return config().externalUrl + "/auth/v1/verify?token=" + urlEncode(linkToken) + "&type=" + type +
         "&redirect_to=" + urlEncode(redirect);
}

// Both bodies carry the link and the code, so either one verifies. Any type other than recovery,
// magiclink or invite gets the sign-up wording.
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
  // A failed send becomes a 500 with a message per type, and the exception text is not passed on.
  // The throw also skips the caller's tx.commit().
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

// Auto-confirmation lets an account sign in at once but proves nothing about
// the address: such accounts carry "email_verified": false in their app
// metadata until a mailed code or link comes back, and the database accepts
// invitations only for proven addresses.
const char* kUnprovenMeta = R"({"email_verified":false})";

// All checks run before the transaction: email normalised, password required and checked for
// strength, client quota taken. With auto-confirmation a session is returned at once and nothing
// is mailed. Otherwise the per-address quota is taken, a signup token is mailed, and the user is
// returned without a session.
Response signup(const Request& req) {
  json b = bodyJson(req);
  std::string email = normaliseEmail(str(b, "email"));
  std::string password = str(b, "password");
  if (password.empty()) throw AuthError{422, "validation_failed", "Signup requires a valid password"};
  checkPasswordStrength(password);
  // Taken after validation, so requests refused for their password do not use up the client's
  // quota.
  consumeClientMailQuota(req);
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  PgConn& db = Db::admin();
  AdminTx tx(db);
  // This transaction-scoped lock on the address's hash makes concurrent sign-ups and otp calls for
  // one address wait until commit. That stops two calls from both finding no row and inserting
  // twice.
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  bool confirm = config().mailerAutoconfirm;
  // Marks auto-confirmed accounts with kUnprovenMeta unless configuration says auto-confirmation
  // proves the address.
  bool unproven = confirm && !config().mailerAutoconfirmProvesEmail;
  // Deleted accounts are skipped, so an address whose account was deleted can sign up again.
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
    // Sessions and tokens from before the takeover are removed. The update then rehashes the
    // password with bcrypt cost 10 and replaces user metadata with data. App metadata keeps its
    // keys and gains email_verified false only when unproven.
    db.exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {userId});
    db.exec("DELETE FROM auth.one_time_tokens WHERE user_id = $1::uuid", {userId});
    db.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
            "raw_user_meta_data = $3::jsonb, raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) || "
            "CASE WHEN $6 THEN $5::jsonb ELSE '{}'::jsonb END, email_confirmed_at = CASE WHEN $4 THEN now() END, "
            "confirmation_sent_at = CASE WHEN $4 THEN NULL ELSE now() END, updated_at = now() WHERE id = $1::uuid",
            {userId, password, data.dump(), confirm ? "true" : "false", kUnprovenMeta, unproven ? "true" : "false"});
  } else {
    // Booleans go as "true"/"false" text. When $3 is true, email_confirmed_at is set and
    // confirmation_sent_at stays NULL.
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
  // The session is issued in the same transaction as the account row, so both commit together.
  if (confirm) {
    json session = issueSession(db, userId, "password");
    tx.commit();
    return Response::json(200, session);
  }
  // The per-address quota is taken only when a mail is about to be sent.
  consumeMailQuota(db, email);
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(""));
  OneTime t = createOneTime(db, userId, "signup", redirect, str(b, "code_challenge"), str(b, "code_challenge_method"));
  mailOneTime(email, "signup", t, redirect);
  json user = loadUser(db, userId);
  tx.commit();
  return Response::json(200, user);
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
  // The 200 answer below is the same whether or not a mail was sent.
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
  // Only an explicit false boolean stops account creation; a missing or non-boolean value allows
  // it.
  bool create = !b.contains("create_user") || !b["create_user"].is_boolean() || b["create_user"].get<bool>();
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  // A redirect_to in the query string wins over one in the body.
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(str(b, "redirect_to")));
  consumeClientMailQuota(req);
  PgConn& db = Db::admin();
  AdminTx tx(db);
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  auto id = userIdByEmail(db, email);
  std::string type = "magiclink";
  // An unknown address gets a passwordless, unconfirmed account and a signup token instead of a
  // magiclink, so verifying the code confirms it.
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
  // The session's amr method is "recovery" for recovery tokens and "otp" for every other type.
  json session = issueSession(db, v.userId, v.type == "recovery" ? "recovery" : "otp");
  tx2.commit();
  return Response::json(200, session);
}

// Any AuthError while consuming the link becomes a redirect with the error in the fragment, not an
// error response.
Response verifyGet(const Request& req) {
  std::string type = req.queryParam("type").value_or("");
  std::string token = req.queryParam("token").value_or("");
  std::string requested = req.queryParam("redirect_to").value_or("");
  PgConn& db = Db::admin();
  Verified v;
  try {
    AdminTx tx(db);
    // Thrown inside the try, so a link without a token redirects like any other failure.
    if (token.empty()) throw AuthError{403, "otp_expired", "Token has expired or is invalid"};
    v = consumeOneTime(db, type, "", "", token);
    tx.commit();
  } catch (const AuthError& e) {
    std::string target = redirectTarget(requested);
    std::string code = e.code == "otp_expired" ? "otp_expired" : e.code;
    std::string desc = e.code == "otp_expired" ? "Email link is invalid or has expired" : e.msg;
    // Any fragment already on the target is cut off before the error fragment is appended.
    return redirectTo(target.substr(0, target.find('#')) + "#error=access_denied&error_code=" + urlEncode(code) +
                      "&error_description=" + urlEncode(desc));
  }
  std::string target = redirectTarget(requested, v.redirect);
  target = target.substr(0, target.find('#'));
  // With a stored challenge, no tokens appear in the URL. A UUID auth code is stored hashed in
  // flow_state with the challenge, and the token type is stored as the authentication method.
  // tokenPkce exchanges that code within 10 minutes after checking the verifier.
  if (!v.challenge.empty()) {
    std::string authCode = newUuid();
    AdminTx tx(db);
    db.exec("INSERT INTO auth.flow_state (auth_code_hash, user_id, code_challenge, code_challenge_method, "
            "authentication_method) "
            "VALUES ($1, $2::uuid, $3, $4, $5)",
            {sha256Hex(authCode), v.userId, v.challenge, v.challengeMethod, v.type});
    tx.commit();
    // Adds code as a query parameter, using & when the target already has a query.
    return redirectTo(target + (target.find('?') == std::string::npos ? "?" : "&") + "code=" + authCode);
  }
  AdminTx tx(db);
  json session = issueSession(db, v.userId, v.type == "recovery" ? "recovery" : "otp");
  tx.commit();
  // Without PKCE the session tokens travel in the fragment.
  return redirectTo(target + "#" + fragmentOf(session, v.type));
}

} // namespace nv::server::auth
