// The storage interface: object metadata in storage.objects, written under
// the caller's claims so that the storage policies decide; bytes on disk
// under the configured directory.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "context.h"
#include "crypto.h"
#include "db.h"
#include "rest.h"
#include "router.h"

namespace nv::server {

namespace fs = std::filesystem;

namespace {

// An error that the handlers throw instead of returning a response. handleStorage catches it and
// turns it into the JSON body, so any helper can end a request from any depth.
struct StorageError {
  int status;
  std::string error;
  std::string message;
};

// The status is sent twice: as the HTTP status and, as a string, in statusCode. For example, 404
// gives {"statusCode":"404",...}.
Response storageErrorResponse(const StorageError& e) {
  return Response::json(e.status,
                        {{"statusCode", std::to_string(e.status)}, {"error", e.error}, {"message", e.message}});
}

void checkBucket(const std::string& bucket) {
  // The bucket name becomes a directory name under the storage root. So on top of the pattern of 1
  // to 100 letters, digits, underscores, dots or hyphens, "." and ".." are refused, since they
  // would name the root itself or its parent.
  static const std::regex re("^[A-Za-z0-9_.-]{1,100}$");
  if (!std::regex_match(bucket, re) || bucket == "." || bucket == "..")
    throw StorageError{400, "InvalidBucketName", "The bucket name is invalid"};
}

// Object names are relative paths of non-empty segments; "." and "..",
// backslashes, NUL and other control characters are refused so that the
// bytes can never land outside the storage directory.
void checkObjectName(const std::string& name) {
  // The generic refusal echoes the name back. The control-character case below uses its own
  // message, which does not contain the name.
  StorageError bad{400, "InvalidKey", "Invalid key: " + name};
  // A leading slash is refused here. If it got through, fs::path's operator/ in objectFile would
  // treat the name as absolute and replace the root and bucket.
  if (name.empty() || name.size() > 1024 || name.front() == '/' || name.back() == '/') throw bad;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\')
      throw StorageError{400, "InvalidKey", "Invalid key: the name contains a control character or backslash"};
  // Walks the name segment by segment between slashes. "a/b/c" yields "a", "b" and "c". "a//b"
  // yields an empty segment, and "a/./b" or "a/../b" a dot segment; each of these is refused.
  std::size_t pos = 0;
  while (pos <= name.size()) {
    auto slash = name.find('/', pos);
    std::string seg = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (seg.empty() || seg == "." || seg == "..") throw bad;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
}

fs::path objectFile(const std::string& bucket, const std::string& name) {
  // Joins root, bucket and name. For example, root "/data", bucket "avatars" and name "u1/a.png"
  // give "/data/avatars/u1/a.png".
  fs::path root = fs::path(config().storageDir);
  fs::path p = root / bucket / fs::path(name);
  // Defence in depth: the lexical form must stay inside the root.
  auto rel = p.lexically_normal().lexically_relative(root.lexically_normal());
  // An empty result means lexically_relative could not relate the two paths; a first component of
  // ".." means the path climbs out of the root. For example, bucket "b" with name "../../x"
  // normalises to "../x" and is refused.
  if (rel.empty() || *rel.begin() == "..") throw StorageError{400, "InvalidKey", "Invalid key: " + name};
  return p;
}

// bucket and object name from "/<bucket>/<name...>" (still percent-encoded).
std::pair<std::string, std::string> splitBucketPath(const std::string& rawRest, bool nameRequired) {
  std::string rest = rawRest;
  if (!rest.empty() && rest[0] == '/') rest = rest.substr(1);
  // The split at the first slash happens before decoding. An encoded "%2F" in the bucket part
  // stays in the bucket and checkBucket refuses it. One in the name part becomes a real separator,
  // which checkObjectName then checks segment by segment.
  auto slash = rest.find('/');
  std::string bucket = urlDecode(rest.substr(0, slash), false);
  // A path with no second slash has an empty name. For example, "/avatars" gives bucket "avatars"
  // and "", which is refused when nameRequired is set.
  std::string name = slash == std::string::npos ? "" : urlDecode(rest.substr(slash + 1), false);
  checkBucket(bucket);
  // With nameRequired false, the name comes back unchecked, and the caller must check it before
  // use.
  if (nameRequired) checkObjectName(name);
  return {bucket, name};
}

// Uses the bearer token if one is present, otherwise the API key, which is checked as a token in
// the same way. checkToken fills the returned Caller.
Caller storageCaller(const Request& req) {
  Caller c;
  std::string token = bearerToken(req);
  if (token.empty()) token = apiKey(req);
  TokenCheck tc = checkToken(token, c);
  if (tc == TokenCheck::Expired) throw StorageError{400, "InvalidJWT", "\"exp\" claim timestamp check failed"};
  if (tc != TokenCheck::Ok) throw StorageError{400, "InvalidJWT", describe(tc)};
  return c;
}

// Maps PostgreSQL SQLSTATEs to responses. 23505 (unique violation) becomes 409, and 42501
// (insufficient privilege) becomes 403. 23503 (foreign-key violation) is reported as a missing
// bucket. A lost connection gives 503; anything else gives 500 with the database's message.
StorageError fromDb(const DbError& e) {
  if (e.sqlstate == "23505") return {409, "Duplicate", "The resource already exists"};
  if (e.sqlstate == "42501") return {403, "Unauthorized", "new row violates row-level security policy"};
  if (e.sqlstate == "23503") return {404, "Bucket not found", "Bucket not found"};
  if (e.connectionLost) return {503, "DatabaseError", "Database unavailable"};
  return {500, "DatabaseError", e.message};
}

// cacheControl holds only the seconds, such as "3600". upload adds "max-age=" when it writes the
// metadata.
struct Upload {
  std::string bytes;
  std::string contentType;
  std::string cacheControl;
};

constexpr std::size_t kMaxBoundaryLength = 70;

// The file part of a multipart/form-data body (the client's Blob uploads).
Upload parseMultipart(const Request& req, const std::string& ctype) {
  auto bpos = ctype.find("boundary=");
  if (bpos == std::string::npos) throw StorageError{400, "InvalidRequest", "multipart body without boundary"};
  // A quoted boundary is cut at its closing quote, an unquoted one at the next semicolon. For
  // example, 'boundary="xyz"' and 'boundary=xyz; x=1' both give xyz.
  std::string boundary = ctype.substr(bpos + 9);
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  auto semi = boundary.find(';');
  if (semi != std::string::npos) boundary = boundary.substr(0, semi);
  // At most 70 characters (RFC 2046): every search below costs the body's
  // length times the boundary's.
  if (boundary.empty() || boundary.size() > kMaxBoundaryLength)
    throw StorageError{400, "InvalidRequest",
                       "multipart boundary must be 1 to " + std::to_string(kMaxBoundaryLength) + " characters"};
  // At the top of each loop round, pos points at the start of a delimiter. A delimiter followed by
  // "--" is the closing one.
  std::string delim = "--" + boundary;
  Upload up;
  up.cacheControl = "3600";
  const std::string& b = req.body;
  std::size_t pos = b.find(delim);
  bool gotFile = false;
  while (pos != std::string::npos) {
    pos += delim.size();
    if (b.compare(pos, 2, "--") == 0) break;
    if (b.compare(pos, 2, "\r\n") == 0) pos += 2;
    // A part without a blank line after its headers, or without a following delimiter, ends
    // parsing with whatever has been found so far.
    auto headEnd = b.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) break;
    // Header names and the name= value are matched in the lowercased copy. The content type is cut
    // from rawHead at the same offsets so that its case is kept; this relies on toLower keeping
    // the length.
    std::string head = toLower(b.substr(pos, headEnd - pos));
    std::string rawHead = b.substr(pos, headEnd - pos);
    // The content stops before the CRLF that precedes the next delimiter. That CRLF belongs to the
    // delimiter, and pos = next + 2 later skips it to land on the delimiter itself.
    auto next = b.find("\r\n" + delim, headEnd + 4);
    if (next == std::string::npos) break;
    std::string content = b.substr(headEnd + 4, next - headEnd - 4);
    auto namePos = head.find("name=\"");
    std::string name =
        namePos == std::string::npos ? "" : head.substr(namePos + 6, head.find('"', namePos + 6) - namePos - 6);
    if (name == "cachecontrol") {
      up.cacheControl = content;
    } else if (!gotFile && (name.empty() || head.find("filename=") != std::string::npos)) {
      up.bytes = content;
      auto ct = head.find("content-type:");
      if (ct != std::string::npos) {
        // The value runs from just after "content-type:" (13 characters) to the end of that header
        // line, or to the end of the block when it is the last header.
        auto end = rawHead.find("\r\n", ct);
        up.contentType =
            trimCopy(rawHead.substr(ct + 13, end == std::string::npos ? std::string::npos : end - ct - 13));
      }
      gotFile = true;
    }
    pos = next + 2;
  }
  if (!gotFile) throw StorageError{400, "InvalidRequest", "multipart body without a file"};
  return up;
}

// Checks the path and caller, then the bucket's size and type limits. It inserts the metadata row
// under the caller's claims, writes the bytes to a temp file, renames it into place, and only then
// commits. Any throw after the temp name is chosen removes the temp file.
Response upload(const Request& req, const std::string& rest, bool isPut) {
  auto [bucket, name] = splitBucketPath(rest, true);
  Caller caller = storageCaller(req);
  // PUT always replaces an existing object. POST replaces only with "x-upsert: true" (any case);
  // otherwise a duplicate name surfaces as 23505, which fromDb reports as 409.
  bool upsert = isPut || toLower(req.header("x-upsert")) == "true";
  std::string ctype = req.header("content-type");
  Upload up;
  if (startsWith(toLower(ctype), "multipart/form-data")) {
    up = parseMultipart(req, ctype);
  } else {
    up.bytes = req.body;
    up.contentType = ctype;
    std::string cc = req.header("cache-control");
    // Only a "max-age=N" header yields N. Any other form, such as "no-cache", falls back to 3600
    // seconds.
    up.cacheControl = startsWith(cc, "max-age=") ? cc.substr(8) : "3600";
  }
  if (up.contentType.empty()) up.contentType = "application/octet-stream";
  // The eTag is the first 32 hex characters of the content's SHA-256, quoted, so identical bytes
  // always get the same eTag.
  std::string etag = "\"" + sha256Hex(up.bytes).substr(0, 32) + "\"";
  json metadata = {{"eTag", etag},
                   {"size", up.bytes.size()},
                   {"mimetype", up.contentType},
                   {"cacheControl", "max-age=" + up.cacheControl},
                   {"lastModified", nowIso()},
                   {"contentLength", up.bytes.size()},
                   {"httpStatusCode", 200}};
  fs::path file = objectFile(bucket, name);
  fs::path tmp = file;
  // The temp file sits beside the target with a random suffix. The rename therefore stays within
  // one directory, and concurrent uploads of one name do not share a temp file.
  tmp += ".upload-" + randomToken(8);
  try {
    ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, req.method);
    // A caller without a user id stores NULL. $3 fills both owner (cast to uuid) and owner_id.
    Param owner = caller.userId.empty() ? Param() : Param(caller.userId);
    std::string version = newUuid();
    std::string sql = "INSERT INTO storage.objects (bucket_id, name, owner, owner_id, metadata, version) "
                      "VALUES ($1, $2, $3::uuid, $3, $4::jsonb, $5)";
    if (upsert)
      sql += " ON CONFLICT (bucket_id, name) DO UPDATE SET metadata = EXCLUDED.metadata, version = EXCLUDED.version, "
             "owner = EXCLUDED.owner, owner_id = EXCLUDED.owner_id, updated_at = now()";
    PgConn& admin = Db::admin();
    admin.rollbackQuietly();
    // The limits are read on the admin connection, whatever the caller's policies allow it to see.
    // A NULL size limit reads as 0, meaning no limit. A NULL type list becomes an array holding
    // just the type, so every type passes. The type compared is the lowercased part before any
    // ';', so "Image/PNG; q=1" becomes "image/png".
    auto bucketRow =
        admin.execFirst("SELECT coalesce(file_size_limit, 0), $2 = ANY(coalesce(allowed_mime_types, ARRAY[$2])) "
                        "FROM storage.buckets WHERE id = $1",
                        {bucket, toLower(up.contentType.substr(0, up.contentType.find(';')))});
    if (bucketRow.rows() == 0) throw StorageError{404, "Bucket not found", "Bucket not found"};
    long long limit = std::stoll(bucketRow.get(0, 0));
    if (limit > 0 && (long long)up.bytes.size() > limit)
      throw StorageError{413, "Payload too large", "The object exceeded the maximum allowed size"};
    // "t" is PostgreSQL's text form of boolean true.
    if (bucketRow.get(0, 1) != "t")
      throw StorageError{415, "invalid_mime_type", "mime type " + up.contentType + " is not supported"};
    auto r = tx.exec(sql + " RETURNING id", {bucket, name, owner, metadata.dump(), version});
    // Zero returned rows is treated as a policy refusal, with the same 403 that fromDb gives for
    // 42501.
    if (r.rows() == 0) throw StorageError{403, "Unauthorized", "new row violates row-level security policy"};
    std::string id = r.get(0, 0);
    // Only an upload the policies accepted touches the disk.
    fs::create_directories(file.parent_path());
    {
      std::ofstream out(tmp, std::ios::binary);
      out.write(up.bytes.data(), std::streamsize(up.bytes.size()));
      // This check catches both a failed open and a failed write. The stream closes at the end of
      // the block, before the rename.
      if (!out) throw StorageError{500, "InternalError", "could not store the object"};
    }
    fs::rename(tmp, file);
    tx.commit();
    return Response::json(200, {{"Key", bucket + "/" + name}, {"Id", id}});
  } catch (...) {
    // After a successful rename, tmp no longer exists. The error_code overload keeps a failed
    // removal from throwing over the original exception, which is then rethrown.
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
}

// Metadata as stored; malformed or over-deep metadata is treated as none.
json metadataOf(const PgResult& r) {
  // A NULL column and text that parseJsonLimited refuses both give JSON null.
  if (r.isNull(0, 0)) return nullptr;
  auto m = parseJsonLimited(r.get(0, 0));
  return m ? std::move(*m) : json(nullptr);
}

// Reads the whole file into memory. A missing file is a 404 even when the row exists.
// Content-Type, ETag and Cache-Control come from the metadata only when the field is a string,
// with Content-Type defaulting to application/octet-stream.
Response serveFile(const std::string& bucket, const std::string& name, const json& metadata) {
  fs::path file = objectFile(bucket, name);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw StorageError{404, "not_found", "Object not found"};
  std::ostringstream ss;
  ss << in.rdbuf();
  Response r;
  r.status = 200;
  r.body = ss.str();
  std::string ctype = metadata.is_object() && metadata.contains("mimetype") && metadata["mimetype"].is_string()
                          ? metadata["mimetype"].get<std::string>()
                          : "application/octet-stream";
  r.set("Content-Type", ctype);
  if (metadata.is_object() && metadata.contains("eTag") && metadata["eTag"].is_string())
    r.set("ETag", metadata["eTag"]);
  if (metadata.is_object() && metadata.contains("cacheControl") && metadata["cacheControl"].is_string())
    r.set("Cache-Control", metadata["cacheControl"]);
  return r;
}

// The metadata read runs under the caller's claims, so an object hidden by the policies is
// reported as not found rather than forbidden.
Response downloadAuthenticated(const Request& req, const std::string& rest) {
  auto [bucket, name] = splitBucketPath(rest, true);
  Caller caller = storageCaller(req);
  auto r = Db::user().readAs(caller.role, caller.claimsJson, "GET",
                             "SELECT metadata FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
  if (r.rows() == 0) throw StorageError{404, "not_found", "Object not found"};
  return serveFile(bucket, name, metadataOf(r));
}

// No caller is involved: the bucket's public flag alone decides. A private bucket gives 400 and a
// missing one 404.
Response downloadPublic(const std::string& rest) {
  auto [bucket, name] = splitBucketPath(rest, true);
  PgConn& db = Db::admin();
  db.rollbackQuietly();
  auto b = db.execFirst("SELECT public FROM storage.buckets WHERE id = $1", {bucket});
  if (b.rows() == 0) throw StorageError{404, "Bucket not found", "Bucket not found"};
  if (b.get(0, 0) != "t") throw StorageError{400, "InvalidRequest", "The bucket is not public"};
  auto r = db.exec("SELECT metadata FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
  if (r.rows() == 0) throw StorageError{404, "not_found", "Object not found"};
  return serveFile(bucket, name, metadataOf(r));
}

Response sign(const Request& req, const std::string& rest) {
  auto [bucket, name] = splitBucketPath(rest, true);
  Caller caller = storageCaller(req);
  auto body = parseJsonBody(req.body.empty() ? "{}" : req.body);
  if (!body || !body->is_object()) throw StorageError{400, "InvalidRequest", "Invalid JSON body"};
  // expiresIn must be a number from 1 to signedUrlMaxSeconds. A fraction is cut off, so 90.7 gives
  // 90.
  auto& e = (*body)["expiresIn"];
  if (!e.is_number() || e.get<double>() < 1)
    throw StorageError{400, "InvalidRequest", "expiresIn must be a positive number"};
  if (e.get<double>() > double(config().signedUrlMaxSeconds))
    throw StorageError{400, "InvalidRequest",
                       "expiresIn must be at most " + std::to_string(config().signedUrlMaxSeconds) + " seconds"};
  long long expiresIn = (long long)e.get<double>();
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, "POST");
  // A URL is signed only for an object the caller can see under its own claims. The transaction
  // here only supplies those claims.
  auto r = tx.exec("SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
  tx.commit();
  if (r.rows() == 0) throw StorageError{404, "not_found", "Object not found"};
  long long now = nowSeconds();
  std::string token =
      jwt::sign({{"url", bucket + "/" + name}, {"iat", now}, {"exp", now + expiresIn}}, config().jwtSecret);
  return Response::json(200, {{"signedURL", "/object/sign/" + bucket + "/" + name + "?token=" + token}});
}

// The token's url claim must equal the decoded "bucket/name" exactly, so a token opens only the
// object it was signed for. The read then needs no caller.
Response downloadSigned(const Request& req, const std::string& rest) {
  auto [bucket, name] = splitBucketPath(rest, true);
  std::string token = req.queryParam("token").value_or("");
  auto v = jwt::verify(token, config().jwtSecret, nowSeconds());
  if (v.status == jwt::Status::Expired) throw StorageError{400, "InvalidJWT", "\"exp\" claim timestamp check failed"};
  if (v.status != jwt::Status::Ok || !v.claims.contains("url") || v.claims["url"] != bucket + "/" + name)
    throw StorageError{400, "InvalidSignature", "The signature is invalid"};
  PgConn& db = Db::admin();
  db.rollbackQuietly();
  auto r = db.execFirst("SELECT metadata FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
  if (r.rows() == 0) throw StorageError{404, "not_found", "Object not found"};
  return serveFile(bucket, name, metadataOf(r));
}

// Each entry of the body's prefixes array is matched as a whole name with = ANY, not as a prefix.
Response removeObjects(const Request& req, const std::string& rest) {
  auto [bucket, single] = splitBucketPath(rest, false);
  Caller caller = storageCaller(req);
  std::vector<std::string> names;
  if (!single.empty()) {
    checkObjectName(single);
    names.push_back(single);
  } else {
    if (req.body.size() > config().maxJsonBodyBytes)
      throw StorageError{413, "Payload too large", "The body is too large"};
    auto body = parseJsonBody(req.body);
    if (!body || !body->is_object() || !(*body)["prefixes"].is_array())
      throw StorageError{400, "InvalidRequest", "body must have a prefixes array"};
    for (auto& p : (*body)["prefixes"]) {
      if (!p.is_string()) throw StorageError{400, "InvalidRequest", "prefixes must be strings"};
      checkObjectName(p.get<std::string>());
      names.push_back(p.get<std::string>());
    }
    if (names.empty() || names.size() > 1000) throw StorageError{400, "InvalidRequest", "between 1 and 1000 prefixes"};
  }
  // Builds a PostgreSQL array literal, with each name double-quoted and its quotes and backslashes
  // escaped. For example, names a"b and c give {"a\"b","c"}. It is passed as a parameter and cast
  // with ::text[].
  std::string arr = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    arr += i ? ",\"" : "\"";
    for (char c : names[i]) {
      if (c == '"' || c == '\\') arr += '\\';
      arr += c;
    }
    arr += '"';
  }
  arr += "}";
  // Only rows the policies let the caller delete are deleted and returned. Names that match
  // nothing are skipped without an error.
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, "DELETE");
  auto r = tx.exec(
      "WITH d AS (DELETE FROM storage.objects WHERE bucket_id = $1 AND name = ANY($2::text[]) RETURNING *) "
      "SELECT name, json_build_object('name', name, 'bucket_id', bucket_id, 'owner', owner, 'owner_id', owner_id, "
      "'id', id, 'updated_at', updated_at, 'created_at', created_at, 'last_accessed_at', last_accessed_at, "
      "'metadata', metadata, 'version', version) FROM d",
      {bucket, arr});
  // Files are removed only after commit, and only for the rows actually deleted. Removal errors
  // are ignored.
  tx.commit();
  json out = json::array();
  for (int i = 0; i < r.rows(); ++i) {
    std::error_code ec;
    fs::remove(objectFile(bucket, r.get(i, 0)), ec);
    auto row = parseJsonLimited(r.get(i, 1));
    out.push_back(row ? std::move(*row) : json(nullptr));
  }
  return Response::json(200, out);
}

Response listBuckets(const Request& req) {
  Caller caller = storageCaller(req);
  ClaimsTx tx(Db::user(), caller.role, caller.claimsJson, "GET");
  // With no visible buckets, json_agg yields NULL, which coalesce turns into "[]". The text is
  // sent unchanged.
  auto r = tx.exec("SELECT coalesce(json_agg(b), '[]'::json) FROM storage.buckets b");
  tx.commit();
  return Response::rawJson(200, r.get(0, 0));
}

} // namespace

// Routes on sub but takes the bucket path from rawPath, which is still percent-encoded. The fixed
// offsets strip "/object/sign" (12 characters), "/object/authenticated" (21) or "/object" (7),
// leaving "/<bucket>/<name>".
Response handleStorage(const Request& req, const std::string& sub) {
  try {
    // Signed and public addresses are opened without a key.
    if (startsWith(sub, "/object/sign/") && req.method == "GET") {
      return downloadSigned(req, req.rawPath.substr(std::string("/storage/v1/object/sign").size()));
    }
    if (startsWith(sub, "/object/public/") && (req.method == "GET" || req.method == "HEAD")) {
      return downloadPublic(req.rawPath.substr(std::string("/storage/v1/object/public").size()));
    }
    // The sign and authenticated routes are matched before the generic /object/ branch. Otherwise
    // "sign" or "authenticated" would be read as a bucket name.
    if (auto bad = requireApiKey(req)) return *bad;
    std::string raw = req.rawPath.substr(std::string("/storage/v1").size());
    if (startsWith(sub, "/object/sign/") && req.method == "POST") return sign(req, raw.substr(12));
    if (startsWith(sub, "/object/authenticated/") && req.method == "GET")
      return downloadAuthenticated(req, raw.substr(21));
    if (startsWith(sub, "/object/")) {
      std::string rest = raw.substr(7);
      if (req.method == "POST") return upload(req, rest, false);
      if (req.method == "PUT") return upload(req, rest, true);
      if (req.method == "GET") return downloadAuthenticated(req, rest);
      if (req.method == "DELETE") return removeObjects(req, rest);
    }
    if (sub == "/bucket" && req.method == "GET") return listBuckets(req);
    // Anything unmatched, including other methods on /object/, is a 404.
    throw StorageError{404, "not_found", "Route not found"};
  } catch (const StorageError& e) {
    return storageErrorResponse(e);
  } catch (const DbError& e) {
    return storageErrorResponse(fromDb(e));
  } catch (const nlohmann::json::exception&) {
    return storageErrorResponse({400, "InvalidRequest", "A field has the wrong type"});
  } catch (const fs::filesystem_error& e) {
    return storageErrorResponse({500, "InternalError", "storage file error"});
  }
}

} // namespace nv::server
