/*
 * Checks how sign-in links given to the app are parsed, plus two helpers used beside that parser.
 * Each entry of a table of links runs as its own test through parseAuthLink, and every field of
 * the resulting AuthLink is compared with the entry. Each row therefore fixes which kind is chosen
 * and which fields are filled or left empty. Separate tests cover how storageKeyFor builds a key
 * from a host, and how jwtPayload reads a token's claims into a JSON object, giving an empty
 * object for text that is not a token.
 */
#include "nv/backend/auth_client.h"
#include "nv/backend/session.h"

#include <gtest/gtest.h>

using namespace nv::backend;
using Kind = AuthLink::Kind;

namespace {

// One expected parse: the link text, then the values each AuthLink field must hold. Empty strings
// and zero are what fields the parser leaves unfilled must read as.
struct LinkCase {
    const char* url;
    Kind kind;
    const char* type;
    const char* accessToken;
    const char* refreshToken;
    // Seconds taken from the link's expires_in; an expires_at parameter, as in the first case, has
    // no field to be checked against.
    qint64 expiresIn;
    const char* code;
    const char* errorCode;
    const char* errorDescription;
};

// Test names come from positions in this array (link0, link1, ...), so inserting a case renames
// every case after it. The rows set these rules. Any error parameter gives Kind::Error, clears
// tokens and code, and keeps type. A code gives Pkce. Tokens with an unaccepted or missing type
// give Refused. Query values beat fragment values. A '+' in the fragment decodes to a space, while
// %2B in the query stays a literal '+'.
const LinkCase kLinks[] = {
    // invitation through the verification page: tokens in the fragment
    {"nortavale://invite?email=a%40b.co&studio=Brightmoss%20Interactive#access_token=AT1"
     "&expires_at=1700003600&expires_in=3600&refresh_token=RT1&token_type=bearer&type=invite",
     Kind::Implicit, "invite", "AT1", "RT1", 3600, "", "", ""},
    {"nortavale://login#access_token=AT2&refresh_token=RT2&expires_in=60&type=magiclink", Kind::Implicit,
     "magiclink", "AT2", "RT2", 60, "", "", ""},
    {"nortavale://reset#access_token=AT3&refresh_token=RT3&expires_in=60&type=recovery", Kind::Implicit,
     "recovery", "AT3", "RT3", 60, "", "", ""},
    {"nortavale://confirm#access_token=AT4&refresh_token=RT4&expires_in=60&type=signup", Kind::Implicit,
     "signup", "AT4", "RT4", 60, "", "", ""},
    // tokens in the query are taken too
    {"nortavale://confirm?access_token=AT5&refresh_token=RT5&expires_in=60&type=signup", Kind::Implicit,
     "signup", "AT5", "RT5", 60, "", "", ""},
    // query parameters win over fragment ones
    {"nortavale://x?type=invite#access_token=AT6&refresh_token=RT6&expires_in=5&type=email_change",
     Kind::Implicit, "invite", "AT6", "RT6", 5, "", "", ""},
    // link types the service issues for other flows are refused
    {"nortavale://x#access_token=AT7&refresh_token=RT7&expires_in=60&type=email_change", Kind::Refused,
     "email_change", "AT7", "RT7", 60, "", "", ""},
    {"nortavale://x#access_token=AT8&refresh_token=RT8&expires_in=60", Kind::Refused, "", "AT8", "RT8", 60,
     "", "", ""},
    // PKCE code
    {"nortavale://callback?code=0b5c1a2e-77aa", Kind::Pkce, "", "", "", 0, "0b5c1a2e-77aa", "", ""},
    // error links are reported, even next to tokens or a code
    {"nortavale://callback#error=access_denied&error_code=otp_expired"
     "&error_description=Email+link+is+invalid+or+has+expired",
     Kind::Error, "", "", "", 0, "", "otp_expired", "Email link is invalid or has expired"},
    {"nortavale://callback?error_description=Sign%2Bup%20refused&code=abc", Kind::Error, "", "", "", 0, "",
     "", "Sign+up refused"},
    {"nortavale://callback?error_code=bad_code#access_token=AT9&refresh_token=R&expires_in=9"
     "&type=invite",
     Kind::Error, "invite", "", "", 0, "", "bad_code", ""},
    // nothing for the authentication service
    {"nortavale://invite?email=a%40b.co&studio=S", Kind::None, "", "", "", 0, "", "", ""},
    {"https://example.com/", Kind::None, "", "", "", 0, "", "", ""},
};

// Test listings show the link, not the case's bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.url; }

// Empty fixture; it only carries the LinkCase parameter into TEST_P.
class AuthLinkTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AuthLinkTable, Parses) {
    const LinkCase& c = GetParam();
    // Strings are compared through toStdString so that gtest prints both sides as plain text when
    // they differ.
    const AuthLink l = parseAuthLink(QUrl(QString::fromUtf8(c.url)));
    // Comparing the kinds as int lets a failure print them as numbers; the url is streamed so the
    // failing row can be found.
    EXPECT_EQ(int(l.kind), int(c.kind)) << c.url;
    EXPECT_EQ(l.type.toStdString(), c.type);
    EXPECT_EQ(l.accessToken.toStdString(), c.accessToken);
    EXPECT_EQ(l.refreshToken.toStdString(), c.refreshToken);
    EXPECT_EQ(l.expiresIn, c.expiresIn);
    EXPECT_EQ(l.code.toStdString(), c.code);
    EXPECT_EQ(l.errorCode.toStdString(), c.errorCode);
    EXPECT_EQ(l.errorDescription.toStdString(), c.errorDescription);
}

// Generated names are link followed by the case's index in kLinks.
INSTANTIATE_TEST_SUITE_P(Links, AuthLinkTable, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return "link" + std::to_string(info.index); });

TEST(StorageKey, FirstLabelOfTheHost) {
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://127.0.0.1:54321", "sb-127-auth-token"},
        {"http://localhost:8000", "sb-localhost-auth-token"},
        {"https://abcdefghijklmnop.supabase.co", "sb-abcdefghijklmnop-auth-token"},
        {"https://api.nortavale.example/base/", "sb-api-auth-token"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storageKeyFor(QUrl(QString::fromUtf8(c.url))).toStdString(), c.key) << c.url;
}

// The third segment is just sig, so a successful read shows the payload is decoded without any
// check of the signature.
TEST(Jwt, PayloadIsDecoded) {
    // {"sub":"u1","email":"a@b.co","exp":1700000000}
    const QString token = QStringLiteral(
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSIsImVtYWlsIjoiYUBiLmNvIiwiZXhwIjoxNzAwMDAwMDAwfQ.sig");
    const QJsonObject p = jwtPayload(token);
    EXPECT_EQ(p.value("email").toString().toStdString(), "a@b.co");
    EXPECT_EQ(p.value("exp").toInteger(), 1700000000);
    // Text without the dotted segments yields an empty object rather than a throw.
    EXPECT_TRUE(jwtPayload(QStringLiteral("not-a-token")).isEmpty());
}

} // namespace
