#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nv::server {

using json = nlohmann::json;

struct Request {
  std::string method;
  std::string path;                                       // decoded path without the query
  std::string rawPath;                                    // as received, still percent-encoded
  std::string rawQuery;                                   // after '?', still encoded
  std::vector<std::pair<std::string, std::string>> query; // decoded, in order
  std::map<std::string, std::string> headers;             // lower-case names
  std::string body;
  std::string peer;
  // The client address per-client limits count under (IPv6: its /64
  // network); empty when unknown.
  std::string client;

  std::string header(const std::string& lowerName) const;
  std::optional<std::string> queryParam(const std::string& name) const;
  // The client key of the request: client, or the peer's when that is unset.
  std::string clientOrPeer() const;
};

// The key a client address is counted under by every per-client limit: IPv4
// as it is (also when mapped into IPv6), IPv6 by its /64 network, which one
// client usually holds whole. Anything else comes back unchanged.
std::string clientKey(const std::string& address);
// The address part of a peer "address:port".
std::string peerHost(const std::string& peer);

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool isHead = false;

  Response& set(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  static Response json(int status, const nv::server::json& body);
  static Response rawJson(int status, std::string body);
  static Response empty(int status);
};

std::string urlDecode(const std::string& s, bool plusIsSpace);
std::string urlEncode(const std::string& s);
std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& raw);
std::string toLower(std::string s);
std::string trimCopy(const std::string& s);
bool startsWith(const std::string& s, const std::string& prefix);

// Documents nested deeper than this are refused where JSON enters (bodies,
// socket frames, tokens): copying or printing a parsed value recurses once
// per level.
constexpr int kMaxJsonDepth = 64;

// Whether no array or object in the text is nested deeper than maxDepth
// (one linear pass; strings are skipped).
bool jsonNestingWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// Parsed JSON, or nullopt when the text is not valid JSON or nested too deep.
std::optional<json> parseJsonLimited(std::string_view text);

// A parsed request body, or nullopt when the body is not valid JSON or
// nested too deep.
std::optional<json> parseJsonBody(const std::string& body);

} // namespace nv::server
