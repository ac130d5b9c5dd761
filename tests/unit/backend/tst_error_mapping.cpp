/*
 * Checks how backend failures are turned into BackendError values. One table feeds HTTP error
 * bodies in the auth, rest and storage shapes through errorFromHttp. It checks kind, message,
 * code, status, the auth flag and a fragment of the text form. Another table feeds Qt network
 * error codes through networkError. A live test connects to a port that was just closed, so a real
 * refused connection must be reported as a socket error. The last test fixes which responses
 * isExpiredTokenResponse treats as an expired token.
 */
#include "nv/backend/auth_client.h"
#include "nv/backend/error.h"
#include "nv/backend/http.h"
#include <nv_test/fake_transport.h>

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace nv::backend;

namespace {

// expectedStatus can differ from status: in a storage body, the statusCode text replaces the HTTP
// status, so 400 becomes 403.
struct HttpErrorCase {
    const char* name;
    Service service;
    int status;
    const char* body;
    const char* message;
    const char* code;
    int expectedStatus;
    const char* textContains; // in the lower-cased string form
};

// The rows show where the fields come from. The message is taken from msg, message or
// error_description. The code comes from error_code in preference to a numeric code, otherwise
// from code or error. A body that is not JSON becomes the message itself, and an empty body gives
// HTTP status followed by the number.
const HttpErrorCase kHttp[] = {
    {"auth, current shape", Service::Auth, 400,
     R"({"code":"invalid_credentials","error_code":"invalid_credentials","msg":"Invalid login credentials"})",
     "Invalid login credentials", "invalid_credentials", 400, "invalid login credentials"},
    {"auth, code only in code", Service::Auth, 422,
     R"({"code":"weak_password","msg":"Password should be at least 8 characters."})",
     "Password should be at least 8 characters.", "weak_password", 422, "weak_password"},
    {"auth, numeric code and error_code", Service::Auth, 429,
     R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})",
     "email rate limit exceeded", "over_email_send_rate_limit", 429, "rate limit"},
    {"auth, OAuth shape", Service::Auth, 400,
     R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})",
     "Invalid Refresh Token: Refresh Token Not Found", "invalid_grant", 400, "invalid_grant"},
    {"auth, user exists", Service::Auth, 422,
     R"({"code":"user_already_exists","msg":"User already registered"})", "User already registered",
     "user_already_exists", 422, "already registered"},
    {"rest, policy refusal", Service::Rest, 403,
     R"({"code":"42501","details":null,"hint":null,"message":"new row violates row-level security policy for table \"expenses\""})",
     "new row violates row-level security policy for table \"expenses\"", "42501", 403, "42501"},
    {"rest, single without a row", Service::Rest, 406,
     R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"JSON object requested, multiple (or no) rows returned"})",
     "JSON object requested, multiple (or no) rows returned", "PGRST116", 406, "the result contains 0 rows"},
    {"storage, status repeated as text", Service::Storage, 400,
     R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})",
     "new row violates row-level security policy", "Unauthorized", 403, "statuscode: 403"},
    {"not JSON", Service::Rest, 502, "Bad Gateway", "Bad Gateway", "", 502, "bad gateway"},
    {"empty body", Service::Auth, 500, "", "HTTP status 500", "", 500, "http status 500"},
};

TEST(ErrorMapping, HttpBodiesTable) {
    for (const HttpErrorCase& c : kHttp) {
        SCOPED_TRACE(c.name);
        // All of the message, code and status are derived from the body together with the service
        // it came from.
        const BackendError e = errorFromHttp(c.service, c.status, c.body);
        EXPECT_EQ(e.kind(), ErrorKind::Http);
        EXPECT_EQ(e.message().toStdString(), c.message);
        EXPECT_EQ(e.code().toStdString(), c.code);
        EXPECT_EQ(e.status(), c.expectedStatus);
        EXPECT_FALSE(e.isNetworkError());
        // isAuthError follows the service only: every Auth row reports true, whatever its status
        // from 400 to 500, and every Rest or Storage row reports false.
        EXPECT_EQ(e.isAuthError(), c.service == Service::Auth);
        // The text form is lower-cased before searching, so textContains is written in lower case.
        // Rest details and the storage statusCode also appear in that text.
        EXPECT_NE(e.toString().toLower().indexOf(QString::fromUtf8(c.textContains)), -1) << e.what();
    }
}

// OperationCanceledError counts as Timeout only when timedOut is passed as true; TimeoutError is a
// timeout on its own.
TEST(ErrorMapping, NetworkFailuresTable) {
    const struct {
        QNetworkReply::NetworkError code;
        bool timedOut;
        ErrorKind kind;
        const char* text;
    } cases[] = {
        {QNetworkReply::HostNotFoundError, false, ErrorKind::HostLookup,
         "failed host lookup: api.example.test"},
        {QNetworkReply::ConnectionRefusedError, false, ErrorKind::Connection, "socketexception"},
        {QNetworkReply::RemoteHostClosedError, false, ErrorKind::Connection, "socket"},
        {QNetworkReply::SslHandshakeFailedError, false, ErrorKind::Connection, "network"},
        {QNetworkReply::TemporaryNetworkFailureError, false, ErrorKind::Connection, "network"},
        {QNetworkReply::OperationCanceledError, true, ErrorKind::Timeout, "network"},
        {QNetworkReply::TimeoutError, false, ErrorKind::Timeout, "timeout"},
    };
    for (const auto& c : cases) {
        // The host is passed separately so that host-lookup failures can name it, as the expected
        // "failed host lookup: api.example.test" shows.
        const BackendError e = networkError(c.code, QStringLiteral("detail text"),
                                            QStringLiteral("api.example.test"), Service::Rest, c.timedOut);
        EXPECT_EQ(e.kind(), c.kind) << int(c.code);
        EXPECT_TRUE(e.isNetworkError());
        // Network failures carry status 0, since no HTTP answer arrived.
        EXPECT_EQ(e.status(), 0);
        EXPECT_NE(e.toString().toLower().indexOf(QString::fromUtf8(c.text)), -1) << e.what();
    }
}

TEST(ErrorMapping, RefusedConnectionIsASocketError) {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    // Listening without a port lets the system choose a free one; closing straight after leaves
    // that port with no listener.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    // The five-second deadline bounds the wait in case the connection attempt hangs instead of
    // being refused.
    QtTransport transport(std::chrono::seconds(5));
    HttpRequest r;
    r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/t").arg(port));
    try {
        // test::wait blocks on the send; the failure surfaces as a thrown BackendError that the
        // catch below inspects.
        test::wait(transport.send(r, Service::Rest));
        FAIL() << "expected a network error";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Connection);
        EXPECT_TRUE(e.toString().toLower().contains(QStringLiteral("socket"))) << e.what();
    }
}

// A no-rows error is not a network failure, and its text must not mention network or socket, so it
// is not shown to users as a connectivity problem.
TEST(ErrorMapping, NoRowsAndNetworkTextsDiffer) {
    const BackendError none(ErrorKind::NoRowsAffected, Service::Rest, QStringLiteral("No row"),
                            QStringLiteral("no_rows_affected"));
    EXPECT_FALSE(none.isNetworkError());
    EXPECT_FALSE(none.toString().toLower().contains(QStringLiteral("network")));
    EXPECT_FALSE(none.toString().toLower().contains(QStringLiteral("socket")));
}

// The rows show that an expired JWT on an error answer counts, including storage's 400 carrying
// statusCode 403. The same words in a 200 body do not count. Neither do an invalid signature, a
// permission refusal, or an expired one-time code.
TEST(ErrorMapping, ExpiredTokenAnswers) {
    const struct {
        int status;
        const char* body;
        bool expired;
    } cases[] = {
        {401, R"({"code":"PGRST303","message":"JWT expired"})", true},
        {403, R"({"code":"bad_jwt","msg":"invalid JWT: token is expired"})", true},
        {400, R"({"statusCode":"403","error":"Unauthorized","message":"jwt expired"})", true},
        {401, R"({"code":"PGRST301","message":"JWSError JWSInvalidSignature"})", false},
        {403, R"({"code":"42501","message":"permission denied for table expenses"})", false},
        {200, R"([{"note":"jwt expired"}])", false},
        {400, R"({"code":"otp_expired","msg":"Token has expired or is invalid"})", false},
    };
    for (const auto& c : cases) {
        HttpResponse r;
        r.status = c.status;
        r.body = c.body;
        EXPECT_EQ(isExpiredTokenResponse(r), c.expired) << c.body;
    }
}

} // namespace
