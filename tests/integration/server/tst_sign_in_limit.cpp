// The sign-in limit against the test backend's database: counted under the
// same client key as every other per-client limit, and taken before the
// password is checked so that parallel attempts never check more passwords
// than the limit allows.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "backend_env.h"
#include "context.h"
#include "crypto.h"
#include "db.h"
#include "router.h"

using namespace nv::server;

namespace {

const std::string kSecret = "a-sign-in-limit-test-secret-long-enough-0123456789";

class SignInLimit : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string url = test::databaseUrl();
        ASSERT_FALSE(url.empty()) << "NV_BACKEND_ENV must name the local backend's environment file";
        Config c;
        c.databaseUrl = url;
        c.jwtSecret = kSecret;
        c.anonKey = jwt::sign({{"role", "anon"}}, kSecret);
        c.externalUrl = "http://127.0.0.1:1";
        c.signInWindowSeconds = 300;
        c.signInFailuresPerEmail = 5;
        c.signInFailuresPerPeer = 3;
        setConfig(c);
        Db::configure(url, url);
    }

    // A password sign-in as the network layer hands it over: the peer with its
    // port, the client under its per-client key.
    static Response signIn(const std::string& address, const std::string& email) {
        Request r;
        r.method = "POST";
        r.path = "/auth/v1/token";
        r.query = {{"grant_type", "password"}};
        r.headers["apikey"] = config().anonKey;
        r.headers["content-type"] = "application/json";
        r.body = json{{"email", email}, {"password", "wrong-password-1"}}.dump();
        r.peer = address + ":40000";
        r.client = clientKey(address);
        return handleRequest(r);
    }

    static std::string uniqueEmail() { return "limit-" + randomDigits(12) + "@example.com"; }
};

// Each run takes a /64 of its own, so earlier runs' counts do not matter.
std::string freshNetwork() { return "2001:db8:" + randomDigits(4) + ":" + randomDigits(4) + "::"; }

TEST_F(SignInLimit, AddressesOfOneIpv6NetworkShareOneCount) {
    const std::string net = freshNetwork();
    std::map<int, int> statuses;
    for (int i = 1; i <= 12; ++i) statuses[signIn(net + std::to_string(i), uniqueEmail()).status]++;
    EXPECT_EQ(statuses[400], 3) << "passwords checked for one /64 with a limit of 3";
    EXPECT_EQ(statuses[429], 9);
}

TEST_F(SignInLimit, ParallelWrongPasswordsCheckExactlyTheLimit) {
    auto c = config();
    c.signInFailuresPerPeer = 1000;
    setConfig(c);
    const std::string email = uniqueEmail();
    const std::string net = freshNetwork();
    constexpr int kAttempts = 40;
    std::atomic<int> checked{0}, limited{0}, other{0};
    std::barrier start(kAttempts);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAttempts; ++i) {
        threads.emplace_back([&, i] {
            Db::admin().execFirst("SELECT 1"); // each thread's own connection, opened before the race
            start.arrive_and_wait();
            Response r = signIn(net + std::to_string(i + 1), email);
            auto body = json::parse(r.body);
            if (r.status == 400 && body.value("error_code", "") == "invalid_credentials") ++checked;
            else if (r.status == 429) ++limited;
            else ++other;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(checked.load(), 5) << "wrong passwords checked with the limit at 5";
    EXPECT_EQ(limited.load(), kAttempts - 5);
    EXPECT_EQ(other.load(), 0);
}

} // namespace
