#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config.h"
#include "crypto.h"
#include "http.h"
#include "redirect.h"

using namespace nv::server;

namespace {
const std::string kSecret = "a-test-secret-that-is-long-enough-1234567890";
const long long kNow = 1'800'000'000;

std::string tamperPayload(const std::string& token, const std::string& newPayload) {
    auto d1 = token.find('.'), d2 = token.rfind('.');
    return token.substr(0, d1) + "." + base64UrlEncode(newPayload) + token.substr(d2);
}
} // namespace

TEST(Jwt, VerifyTable) {
    json claims = {{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}};
    std::string good = jwt::sign(claims, kSecret);
    std::string none =
        base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + base64UrlEncode(claims.dump()) + ".";
    std::string hs512 = base64UrlEncode(R"({"alg":"HS512","typ":"JWT"})") + "." +
                        base64UrlEncode(claims.dump()) + "." + base64UrlEncode(hmacSha256(kSecret, "x"));
    struct Case {
        const char* name;
        std::string token;
        jwt::Status expected;
    } cases[] = {
        {"valid", good, jwt::Status::Ok},
        {"other secret", jwt::sign(claims, kSecret + "x"), jwt::Status::BadSignature},
        {"payload swapped", tamperPayload(good, R"({"sub":"u1","role":"service_role","exp":1900000000})"),
         jwt::Status::BadSignature},
        {"expired", jwt::sign({{"sub", "u1"}, {"exp", kNow - 1}}, kSecret), jwt::Status::Expired},
        {"exp not a number", jwt::sign({{"sub", "u1"}, {"exp", "never"}}, kSecret), jwt::Status::Expired},
        {"no exp (keys)", jwt::sign({{"role", "anon"}}, kSecret), jwt::Status::Ok},
        {"alg none", none, jwt::Status::Malformed},
        {"other algorithm", hs512, jwt::Status::Malformed},
        {"two parts", "abc.def", jwt::Status::Malformed},
        {"four parts", good + ".x", jwt::Status::Malformed},
        {"not base64", "a*b.c*d.e*f", jwt::Status::Malformed},
        {"padding characters", good.substr(0, good.size() - 1) + "=", jwt::Status::Malformed},
        {"empty", "", jwt::Status::Malformed},
    };
    for (auto& c : cases) EXPECT_EQ(jwt::verify(c.token, kSecret, kNow).status, c.expected) << c.name;
    EXPECT_EQ(jwt::verify(good, kSecret, kNow).claims["sub"], "u1");
}

TEST(Encoding, Base64UrlRoundTripsEveryLength) {
    std::string data;
    for (int i = 0; i < 70; ++i) {
        auto back = base64UrlDecode(base64UrlEncode(data));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, data);
        data += char(i * 37);
    }
    EXPECT_FALSE(base64UrlDecode("ab+c").has_value());
}

TEST(Encoding, QueryDecodingTable) {
    auto q = parseQuery("a=1&b=x+y&c=%2e%2e%2Fz&d&e=%zz&f=%4");
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[1].second, "x y");
    EXPECT_EQ(q[2].second, "../z");
    EXPECT_EQ(q[3].first, "d");
    EXPECT_EQ(q[4].second, "%zz");
    EXPECT_EQ(q[5].second, "%4") << "a truncated escape stays as it is";
    EXPECT_EQ(urlDecode("a+b%00c", false), std::string("a+b\0c", 5));
    EXPECT_EQ(urlEncode("nortavale://invite?x=a b&y"), "nortavale%3A%2F%2Finvite%3Fx%3Da%20b%26y");
}

TEST(Secrets, RandomDigitsAndTokensDiffer) {
    auto a = randomDigits(6), b = randomDigits(6);
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(randomToken(), randomToken());
    EXPECT_EQ(newUuid().size(), 36u);
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Configuration, FileThenEnvironmentThenValidation) {
    auto dir = std::filesystem::temp_directory_path() / ("nv-server-conf-" + randomToken(6));
    std::filesystem::create_directories(dir);
    auto file = dir / "server.conf";
    std::ofstream(file) << "# comment\nNV_SERVER_PORT=6000\nJWT_SECRET=\"" << kSecret
                        << "\"\nURI_ALLOW_LIST=nortavale://**, http://a/*\n"
                        << "DATABASE_URL=postgresql://x\nDB_AUTHENTICATOR_URL=postgresql://"
                           "y\nANON_KEY=k\nSERVICE_ROLE_KEY=s\nSTORAGE_DIR=/tmp/s\n";
    setenv("NV_SERVER_PORT", "6001", 1);
    Config c = Config::load(file.string());
    unsetenv("NV_SERVER_PORT");
    EXPECT_EQ(c.port, 6001) << "the environment wins";
    EXPECT_EQ(c.jwtSecret, kSecret) << "quotes are removed";
    EXPECT_EQ(c.redirectAllowList, (std::vector<std::string>{"nortavale://**", "http://a/*"}));
    EXPECT_NO_THROW(c.validate());
    c.jwtSecret = "short";
    EXPECT_THROW(c.validate(), std::runtime_error);
    c = Config::load(file.string());
    c.storageDir.clear();
    EXPECT_THROW(c.validate(), std::runtime_error);
    EXPECT_THROW(Config::load((dir / "missing.conf").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST(Configuration, SafeDefaults) {
    for (const char* key :
         {"MAILER_AUTOCONFIRM", "MAILER_AUTOCONFIRM_PROVES_EMAIL", "STATEMENT_TIMEOUT_MS", "MAX_ROWS"})
        unsetenv(key);
    Config c = Config::load("");
    EXPECT_FALSE(c.mailerAutoconfirm) << "sign-ups confirm their address by mail unless told otherwise";
    EXPECT_FALSE(c.mailerAutoconfirmProvesEmail);
    EXPECT_GT(c.statementTimeoutMs, 0);
    EXPECT_GT(c.maxRows, 0);
    EXPECT_GT(c.maxResponseBytes, 0u);
    EXPECT_GT(c.maxConnections, 0);
    EXPECT_LE(c.signedUrlMaxSeconds, 7L * 24 * 3600);
}

TEST(Redirects, AllowListTable) {
    const std::string site = "http://127.0.0.1:3000";
    const std::vector<std::string> allow = {"nortavale://**", "http://127.0.0.1:*/**",
                                            "https://*.example.com/auth/*"};
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:3000", true},
        {"http://127.0.0.1:3000/welcome?x=1#top", true},
        {"nortavale://invite?token=x", true},
        {"NORTAVALE://invite", true},
        {"http://127.0.0.1:5000/callback", true},
        {"https://app.example.com/auth/done", true},
        // user-info is never allowed, wherever it hides
        {"http://127.0.0.1:3000@evil.test/", false},
        {"http://127.0.0.1:5000@evil.test/x", false},
        {"nortavale://user@evil.test/x", false},
        {"http://127.0.0.1:1@2130706433/x", false},
        // a star stays within one label, port or path segment
        {"http://127.0.0.1:5000:6000/x", false},
        {"http://127.0.0.1.evil.test:5000/x", false},
        {"https://a.b.example.com/auth/done", false},
        {"https://evil.test/.example.com/auth/done", false},
        {"https://app.example.com/auth/a/b", false},
        {"https://app.example.com.evil.test/auth/done", false},
        // numeric and encoded hosts match nothing but themselves
        {"http://2130706433:5000/x", false},
        {"http://0x7f000001:5000/x", false},
        {"http://127.0.0.1%3A5000@evil.test/x", false},
        {"http://127.0.0.1:5000%2F@evil.test/x", false},
        {"http://127.0.0.1:5000\\@evil.test/x", false},
        {"http://127.0.0.1:5000/x\r\nLocation: evil", false},
        // the site's host must match exactly
        {"http://localhost:3000/", false},
        {"http://127.0.0.1:3000.evil.test/", false},
        {"https://evil.test/", false},
        {"", false},
        {"javascript:alert(1)", false},
    };
    for (auto& c : cases) EXPECT_EQ(redirectAllowed(c.url, site, allow), c.allowed) << c.url;
}

TEST(ClientKey, OneKeyPerIpv4AddressAndPerIpv6Network) {
    struct Case {
        const char* address;
        const char* key;
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (auto& c : cases) EXPECT_EQ(clientKey(c.address), c.key) << c.address;
    // The peer as the server records it (address:port), IPv6 unbracketed.
    Request r;
    r.peer = "2001:db8:1:2::9:443";
    EXPECT_EQ(r.clientOrPeer(), "2001:db8:1:2::/64");
    r.client = "198.51.100.1";
    EXPECT_EQ(r.clientOrPeer(), "198.51.100.1");
}
