/*
 * Request lookups, client-address keys for per-client limits, response builders, URL encoding and
 * decoding, query-string splitting, small string helpers and depth-limited JSON parsing. Query
 * strings go through parseQuery, which splits on '&' and '=' before urlDecode, so encoded
 * separators stay inside keys and values. Incoming JSON first passes jsonNestingWithin, a cheap
 * linear scan, and is parsed only when its nesting is within the limit; parseJsonBody and
 * parseJsonLimited are the entry points that enforce this order.
 */
#include "http.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace nv::server {

std::string Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

// Linear scan in arrival order, so a repeated name yields its first value.
std::optional<std::string> Request::queryParam(const std::string& name) const {
  for (auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

std::string Request::clientOrPeer() const { return client.empty() ? clientKey(peerHost(peer)) : client; }

std::string clientKey(const std::string& address) {
  // A scope (fe80::1%eth0) names the interface, not the client.
  std::string bare = address.substr(0, address.find('%'));
  in6_addr a6{};
  // Text that is not IPv6, such as plain IPv4, comes back as given, scope suffix included.
  if (inet_pton(AF_INET6, bare.c_str(), &a6) != 1) return address;
  char text[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&a6)) {
    inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
    return text;
  }
  // Zeroing the interface half keeps the /64 network: 2001:db8:1:2:3:4:5:6 becomes
  // "2001:db8:1:2::/64".
  std::memset(&a6.s6_addr[8], 0, 8);
  inet_ntop(AF_INET6, &a6, text, sizeof text);
  return std::string(text) + "/64";
}

std::string peerHost(const std::string& peer) {
  auto colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

Response Response::json(int status, const nv::server::json& body) {
  // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing while the response is
  // built.
  return rawJson(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response Response::rawJson(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.set("Content-Type", "application/json; charset=utf-8");
  return r;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string urlDecode(const std::string& s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A '%' without two hex digits after it, such as a trailing "%4" or "%zz", is kept literally.
    if (c == '%' && i + 2 < s.size()) {
      int h = hexValue(s[i + 1]), l = hexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += char(h * 16 + l);
        i += 2;
        continue;
      }
    }
    // '+' becomes a space only when asked, as in form-encoded query strings.
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::string urlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Only unreserved characters pass through; everything else becomes upper-case %XX, so a space
    // gives "%20".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  // Using <= lets the final segment after the last '&' be read; empty segments ("a=1&&b") are
  // skipped.
  while (pos <= raw.size()) {
    auto amp = raw.find('&', pos);
    if (amp == std::string::npos) amp = raw.size();
    std::string part = raw.substr(pos, amp - pos);
    if (!part.empty()) {
      auto eq = part.find('=');
      // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; a bare "flag" gets an
      // empty value.
      if (eq == std::string::npos) out.emplace_back(urlDecode(part, true), "");
      else out.emplace_back(urlDecode(part.substr(0, eq), true), urlDecode(part.substr(eq + 1), true));
    }
    pos = amp + 1;
  }
  return out;
}

std::string toLower(std::string s) {
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

std::string trimCopy(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// rfind anchored at 0 compares only at the start, without searching the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool jsonNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The backslash skips the next character, so an escaped quote does not end the string and
      // brackets inside strings are never counted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With the default limit, the 65th opening bracket returns false before any parsing happens.
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<json> parseJsonLimited(std::string_view text) {
  if (!jsonNestingWithin(text)) return std::nullopt;
  // With exceptions disabled, invalid text yields a discarded value instead of throwing.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::optional<json> parseJsonBody(const std::string& body) { return parseJsonLimited(body); }

} // namespace nv::server
