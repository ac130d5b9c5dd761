/*
 * Provides the encoding, hashing, randomness and token primitives the server builds on. Base64
 * comes in a padded standard form and an unpadded URL form, the URL functions wrapping the
 * standard ones. Hashing, HMAC and random bytes come from OpenSSL, and random tokens, digits and
 * UUIDs are all drawn from randomBytes. jwt::sign and jwt::verify use base64UrlEncode and
 * hmacSha256 for HS256 tokens, and verify takes the current time from the caller (nowSeconds) so
 * expiry is judged against it.
 */
#include "crypto.h"

#include "http.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace nv::server {

static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in) {
  std::string out;
  // Every 3 input bytes become 4 characters, with a final partial group rounded up to 4.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group packs 3 bytes into 24 bits and emits four 6-bit indexes.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += kB64[v >> 18 & 63];
    out += kB64[v >> 12 & 63];
    out += kB64[v >> 6 & 63];
    out += kB64[v & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=".
  if (i + 1 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    out += kB64[v >> 18 & 63];
    out += kB64[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += kB64[v >> 18 & 63];
    out += kB64[v >> 12 & 63];
    out += kB64[v >> 6 & 63];
    out += '=';
  }
  return out;
}

// Accepts both the standard and the URL alphabet and stops at the first "="; whitespace or any
// other character makes the whole input invalid. Leftover bits fewer than 8 at the end are
// dropped.
std::optional<std::string> base64Decode(std::string_view in) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char ch : in) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+' || ch == '-') v = 62;
    else if (ch == '/' || ch == '_') v = 63;
    else if (ch == '=') break;
    else return std::nullopt;
    acc = acc << 6 | v;
    bits += 6;
    // At most 13 bits are pending here, so one byte is emitted and 5 or fewer bits carry over;
    // older bits shifted out of acc no longer matter.
    if (bits >= 8) {
      bits -= 8;
      out += char(acc >> bits & 0xff);
    }
  }
  return out;
}

std::string base64UrlEncode(std::string_view in) {
  std::string s = base64Encode(in);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return s;
}

// Rejects "+", "/" and "=" first, so only the unpadded URL form is accepted even though
// base64Decode reads both alphabets.
std::optional<std::string> base64UrlDecode(std::string_view in) {
  for (char c : in)
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
  return base64Decode(in);
}

std::string sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : md) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Returns the raw 32-byte MAC, not hex; callers encode it themselves.
std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), md,
       &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Failure of the generator throws rather than returning weak bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
    throw std::runtime_error("random generator failed");
  return out;
}

std::string randomToken(std::size_t bytes) { return base64UrlEncode(randomBytes(bytes)); }

std::string randomDigits(int count) {
  std::string out;
  while (int(out.size()) < count) {
    unsigned char b = (unsigned char)randomBytes(1)[0];
    // 250 values split evenly into 25 per digit; bytes 250 to 255 would favour 0 to 5, so they are
    // redrawn.
    if (b >= 250) continue; // keep the digits uniform
    out += char('0' + b % 10);
  }
  return out;
}

std::string newUuid() {
  std::string b = randomBytes(16);
  // Sets the version nibble to 4 and the variant bits to 10, giving a random UUID; hyphens then
  // fall after bytes 4, 6, 8 and 10 for the 8-4-4-4-12 form.
  b[6] = char((b[6] & 0x0f) | 0x40);
  b[8] = char((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[(unsigned char)b[i] >> 4];
    out += hex[(unsigned char)b[i] & 15];
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Unequal lengths return false at once; equal lengths are compared without stopping at the first
  // difference.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace jwt {

// The header is fixed to HS256, and the signature covers the encoded header and payload joined by
// ".".
std::string sign(const nlohmann::json& claims, const std::string& secret) {
  std::string head = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string body = base64UrlEncode(claims.dump());
  std::string input = head + "." + body;
  return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

// A token must have exactly two dots; any structural, decoding or header failure leaves the
// default Malformed status.
Verified verify(std::string_view token, const std::string& secret, long long now) {
  Verified v;
  auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return v;
  auto d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return v;
  auto head = base64UrlDecode(token.substr(0, d1));
  auto body = base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1));
  auto sig = base64UrlDecode(token.substr(d2 + 1));
  if (!head || !body || !sig) return v;
  auto h = parseJsonLimited(*head);
  if (!h || !h->is_object() || h->value("alg", "") != "HS256") return v;
  // The payload is read only once the signature holds.
  std::string expected = hmacSha256(secret, token.substr(0, d2));
  if (!constantTimeEquals(expected, *sig)) {
    v.status = Status::BadSignature;
    return v;
  }
  auto c = parseJsonLimited(*body);
  if (!c || !c->is_object()) return v;
  v.claims = std::move(*c);
  if (v.claims.contains("exp")) {
    auto& exp = v.claims["exp"];
    // An exp equal to now already counts as expired; a token without exp is accepted with no time
    // limit.
    if (!exp.is_number() || exp.get<double>() <= double(now)) {
      v.status = Status::Expired;
      return v;
    }
  }
  v.status = Status::Ok;
  return v;
}

} // namespace jwt

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Splits milliseconds into whole seconds for the UTC date and the remainder for the fraction: 1500
// gives "1970-01-01T00:00:01.500Z".
std::string isoTime(long long ms) {
  std::time_t t = ms / 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return buf;
}

std::string nowIso() {
  return isoTime(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

} // namespace nv::server
