/*
 * Declares the server's encoding, hashing, randomness, JWT and clock helpers. The base64 pairs
 * differ in alphabet and padding, randomToken yields base64url text of the given byte count, and
 * jwt::verify reports one Status with the claims filled only once signature and expiry checks have
 * passed.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nv::server {

std::string base64UrlEncode(std::string_view data);
std::optional<std::string> base64UrlDecode(std::string_view data);
std::string base64Encode(std::string_view data);
std::optional<std::string> base64Decode(std::string_view data);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string randomBytes(std::size_t n);
std::string randomToken(std::size_t bytes = 32); // base64url
std::string randomDigits(int count);
std::string newUuid();
bool constantTimeEquals(std::string_view a, std::string_view b);

namespace jwt {
std::string sign(const nlohmann::json& claims, const std::string& secret);

enum class Status { Ok, Malformed, BadSignature, Expired };
// Status starts as Malformed, so any early rejection reports that unless a later check sets
// another status.
struct Verified {
  Status status = Status::Malformed;
  nlohmann::json claims;
};
// Checks the structure, the algorithm (HS256 only), the signature and "exp".
Verified verify(std::string_view token, const std::string& secret, long long now);
} // namespace jwt

long long nowSeconds();
std::string isoTime(long long unixMillis);
std::string nowIso();

} // namespace nv::server
