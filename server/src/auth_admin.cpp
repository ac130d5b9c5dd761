// Administration with the service key: invitations, generated links, users.
#include "auth_admin.h"

#include <algorithm>
#include <regex>

#include "auth_mail.h"
#include "auth_support.h"
#include "context.h"

namespace nv::server::auth {

namespace {

// Creates an invited account (no password) or answers its id when it is
// still unconfirmed; a confirmed account is an error.
std::string ensureInvitedUser(PgConn& db, const std::string& email, const json& data) {
  // The transaction-scoped advisory lock on the email's hash makes concurrent invites or creations
  // for the same address wait for each other until commit or rollback.
  db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
  // The stored email is lower-cased before comparing, so this matches only when the caller passes
  // the address in lower case.
  auto r = db.exec("SELECT id, email_confirmed_at IS NOT NULL FROM auth.users WHERE lower(email COLLATE \"C\") = $1 "
                   "AND deleted_at IS NULL",
                   {email});
  // The boolean column arrives as text, so "t" means the account is confirmed.
  if (r.rows() && r.get(0, 1) == "t")
    throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
  if (r.rows()) {
    // The jsonb || operator merges the new data over the existing metadata, with the new keys
    // winning. The invitation time is refreshed.
    db.exec("UPDATE auth.users SET raw_user_meta_data = coalesce(raw_user_meta_data, '{}'::jsonb) || $2::jsonb, "
            "invited_at = now(), updated_at = now() WHERE id = $1::uuid",
            {r.get(0, 0), data.dump()});
    return r.get(0, 0);
  }
  // A new invited account gets no password and records the time of the invitation.
  auto ins = db.exec(
      "INSERT INTO auth.users (instance_id, id, aud, role, email, raw_app_meta_data, raw_user_meta_data, invited_at, "
      "created_at, updated_at) VALUES ('00000000-0000-0000-0000-000000000000', gen_random_uuid(), 'authenticated', "
      "'authenticated', $1, '{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $2::jsonb, now(), now(), "
      "now()) "
      "RETURNING id",
      {email, data.dump()});
  return ins.get(0, 0);
}

} // namespace

Response invite(const Request& req) {
  requireServiceRole(req);
  json b = bodyJson(req);
  std::string email = normaliseEmail(str(b, "email"));
  json data = b.contains("data") && b["data"].is_object() ? b["data"] : json::object();
  // A redirect_to in the query string takes precedence over one in the body.
  std::string redirect = redirectTarget(req.queryParam("redirect_to").value_or(str(b, "redirect_to")));
  PgConn& db = Db::admin();
  AdminTx tx(db);
  // The steps run in order inside one transaction: ensure the user, check the mail quota, create
  // the one-time token, send the mail, load the user. The transaction is committed only after all
  // of them succeed.
  std::string id = ensureInvitedUser(db, email, data);
  consumeMailQuota(db, email);
  OneTime t = createOneTime(db, id, "invite", redirect, "", "");
  mailOneTime(email, "invite", t, redirect);
  json user = loadUser(db, id);
  tx.commit();
  return Response::json(200, user);
}

// Needs the service role. Creates the same one-time token as the mail flows, but returns the link,
// code and hashed token in the response instead of mailing them.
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
    // Any other link type is rejected with 400.
    throw AuthError{400, "validation_failed", "Invalid email action link type requested: " + type};
  }
  OneTime t = createOneTime(db, id, type, redirect, "", "");
  json user = loadUser(db, id);
  tx.commit();
  // The response is the user object plus the link fields the caller needs to deliver the link.
  json out = user;
  out["action_link"] = actionLink(t.linkToken, type, redirect);
  out["email_otp"] = t.code;
  out["hashed_token"] = t.linkToken;
  out["redirect_to"] = redirect;
  out["verification_type"] = type;
  return Response::json(200, out);
}

// The rest parameter is the path after /admin/users. An empty rest addresses the collection, and
// "/<id>" addresses a single user.
Response adminUsers(const Request& req, const std::string& rest) {
  requireServiceRole(req);
  PgConn& db = Db::admin();
  if (rest.empty()) {
    if (req.method == "GET") {
      long page = 1, perPage = 50;
      try {
        // The page is at least 1 and per_page is clamped to 1..1000. Non-numeric text makes
        // std::stol throw, which becomes a 400. For example, page=3 with per_page=20 reads from
        // offset 40.
        page = std::max(1L, std::stol(req.queryParam("page").value_or("1")));
        perPage = std::clamp(std::stol(req.queryParam("per_page").value_or("50")), 1L, 1000L);
      } catch (...) {
        throw AuthError{400, "validation_failed", "Bad Pagination Parameters"};
      }
      db.rollbackQuietly();
      // One query returns the page as a JSON array together with the total count of non-deleted
      // users. coalesce yields [] when the page is empty, and the aggregate keeps the subquery's
      // newest-first order.
      auto r = db.exec(
          "SELECT coalesce(jsonb_agg(auth.nv_user_json(u) ORDER BY u.created_at DESC, u.id), '[]'::jsonb), "
          "(SELECT count(*) FROM auth.users WHERE deleted_at IS NULL) FROM "
          "(SELECT * FROM auth.users WHERE deleted_at IS NULL ORDER BY created_at DESC, id LIMIT $1 OFFSET $2) u",
          {std::to_string(perPage), std::to_string((page - 1) * perPage)});
      Response resp = Response::json(200, {{"users", json::parse(r.get(0, 0))}, {"aud", "authenticated"}});
      // The total count goes in a header, because the body only carries the page.
      resp.set("X-Total-Count", r.get(0, 1));
      return resp;
    }
    if (req.method == "POST") {
      json b = bodyJson(req);
      std::string email = normaliseEmail(str(b, "email"));
      std::string pw = str(b, "password");
      // An empty password is allowed. The CASE in the insert then stores no hash.
      if (!pw.empty()) checkPasswordStrength(pw);
      AdminTx tx(db);
      // Takes the same per-email lock as invitations before the duplicate check.
      db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {email});
      if (userIdByEmail(db, email))
        throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
      json meta = b.contains("user_metadata") && b["user_metadata"].is_object() ? b["user_metadata"] : json::object();
      json app = {{"provider", "email"}, {"providers", json::array({"email"})}};
      // Caller app metadata is merged over the default email provider fields.
      if (b.contains("app_metadata") && b["app_metadata"].is_object()) app = mergeMetadata(app, b["app_metadata"]);
      // With email_confirm true, the account is marked confirmed at insert time.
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
  // The leading slash is removed. An id that is not in UUID form is answered with 404 before any
  // query runs.
  std::string id = rest.substr(1);
  static const std::regex uuidRe("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  if (!std::regex_match(id, uuidRe)) throw AuthError{404, "user_not_found", "User not found"};
  AdminTx tx(db);
  json user = loadUser(db, id);
  if (user.is_null()) throw AuthError{404, "user_not_found", "User not found"};
  // The user was already loaded to check that it exists, so GET returns it directly.
  if (req.method == "GET") return Response::json(200, user);
  if (req.method == "DELETE") {
    // This is a hard delete of the row, not a soft one that sets deleted_at.
    db.exec("DELETE FROM auth.users WHERE id = $1::uuid", {id});
    tx.commit();
    return Response::json(200, json::object());
  }
  if (req.method == "PUT") {
    json b = bodyJson(req);
    // The password is changed only when a string is supplied, and it must pass the strength check
    // first.
    if (b.contains("password") && b["password"].is_string()) {
      checkPasswordStrength(b["password"]);
      db.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)) WHERE id "
              "= $1::uuid",
              {id, b["password"].get<std::string>()});
    }
    // An existing confirmation time is kept. The email_verified key is removed from the app
    // metadata.
    if (b.value("email_confirm", false))
      db.exec("UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
              "raw_app_meta_data = coalesce(raw_app_meta_data, '{}'::jsonb) - 'email_verified' WHERE id = $1::uuid",
              {id});
    if (b.contains("user_metadata") && b["user_metadata"].is_object()) {
      // The new metadata is merged over the values loaded before any update in this request.
      json merged = mergeMetadata(user["user_metadata"], b["user_metadata"]);
      db.exec("UPDATE auth.users SET raw_user_meta_data = $2::jsonb WHERE id = $1::uuid", {id, merged.dump()});
    }
    if (b.contains("app_metadata") && b["app_metadata"].is_object()) {
      json merged = mergeMetadata(user["app_metadata"], b["app_metadata"]);
      db.exec("UPDATE auth.users SET raw_app_meta_data = $2::jsonb WHERE id = $1::uuid", {id, merged.dump()});
    }
    if (b.contains("ban_duration") && b["ban_duration"].is_string()) {
      std::string d = b["ban_duration"];
      // The value 'none' lifts a ban. Any other value is cast to an interval, such as '2 days',
      // and added to the current time.
      db.exec("UPDATE auth.users SET banned_until = CASE WHEN $2 = 'none' THEN NULL ELSE now() + $2::interval END "
              "WHERE id = $1::uuid",
              {id, d});
    }
    // updated_at is refreshed on every PUT, even one that changes no field. The user is then
    // reloaded so the response shows all the updates.
    db.exec("UPDATE auth.users SET updated_at = now() WHERE id = $1::uuid", {id});
    json out = loadUser(db, id);
    tx.commit();
    return Response::json(200, out);
  }
  throw AuthError{405, "method_not_allowed", "Method not allowed"};
}

} // namespace nv::server::auth
