/*
 * Unit tests for the auth domain: mapping any exception to one fixed user message, deriving a
 * user's display name and initials from profile metadata, building sign-up metadata, escaping LIKE
 * patterns, and reading a session out of an invitation link. The error rows carry a rule number,
 * so their order shows which rule wins when several could match. Errors are passed as factories
 * that return an exception_ptr, so each row can build a fresh typed exception or none at all. The
 * mapping's log output is captured through a Qt message handler into g_log, so each case can check
 * that exactly one line was logged.
 */
#include "core/records/row_reader.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/domain/app_user.h"
#include "features/auth/domain/auth_errors.h"

#include <nv/backend/error.h>
#include <nv/backend/session.h>

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace nv;
using backend::BackendError;
using backend::ErrorKind;
using backend::Service;

namespace {

// Global because the Qt message handler is a plain function pointer and cannot capture state.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

// Swaps single quotes for double so the data rows can write JSON without escaping; test JSON
// therefore cannot contain a literal apostrophe. Unparsable text gives an empty object.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Returned only when there is no exception at all.
const QString kUnexpected = QStringLiteral("Beklenmedik bir hata oluştu. Lütfen tekrar deneyin.");
const QString kRecovery = QStringLiteral(
    "Kurtarma e-postası gönderilemedi. Lütfen e-posta adresinizi kontrol edin veya birazdan tekrar deneyin.");
const QString kCredentials = QStringLiteral("E-posta adresi veya şifre hatalı.");
const QString kExists =
    QStringLiteral("Bu e-posta adresiyle kayıtlı bir hesap zaten mevcut. Lütfen giriş yapın.");
const QString kWeak =
    QStringLiteral("Şifreniz güvenlik gereksinimlerini karşılamıyor. En az 8 karakter içermelidir.");
const QString kRate = QStringLiteral("Çok fazla deneme yapıldı. Lütfen birkaç dakika sonra tekrar deneyin.");
const QString kOtp =
    QStringLiteral("Doğrulama kodu geçersiz veya süresi dolmuş. Lütfen yeni bir kod talep edin.");
const QString kNetwork =
    QStringLiteral("İnternet bağlantısı kurulamadı. Lütfen ağ bağlantınızı kontrol edin.");
const QString kOther =
    QStringLiteral("İşlem tamamlanamadı. Lütfen bilgilerinizi kontrol edip tekrar deneyin.");

using ErrorFactory = std::function<std::exception_ptr()>;

// Copies e into the lambda; every call rethrows a fresh exception_ptr of the concrete type, so
// type-based handling in the mapper sees the real class.
template <typename E>
ErrorFactory make(E e) {
    return [e] { return std::make_exception_ptr(e); };
}
// An HTTP error from the Auth service. The status defaults to 400; rows pass 403, 422, 429 or 500
// where the rule cares.
BackendError authError(const char* message, const char* code, int status = 400) {
    return BackendError(ErrorKind::Http, Service::Auth, QString::fromUtf8(message), QString::fromUtf8(code),
                        status);
}

} // namespace

// Lets QTest store the std::function type in a data column.
Q_DECLARE_METATYPE(ErrorFactory)

class TstAuthDomain : public QObject {
    Q_OBJECT
private slots:
    void friendlyErrors_data() {
        QTest::addColumn<ErrorFactory>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 no error") << ErrorFactory([] { return std::exception_ptr(); }) << kUnexpected;
        // Rule 2, the failed-send rule, is checked before the code rule, so invalid_credentials
        // with this message still gives the recovery text.
        QTest::newRow("2 error sending, even for an auth code that matches later rules")
            << make(authError("Error sending recovery email", "invalid_credentials", 500)) << kRecovery;
        QTest::newRow("2 unexpected_failure in the code")
            << make(authError("Something broke", "unexpected_failure", 500)) << kRecovery;
        QTest::newRow("2 plain error text")
            << make(std::runtime_error("could not send recovery email")) << kRecovery;
        QTest::newRow("3 by code") << make(authError("Nope", "invalid_credentials")) << kCredentials;
        QTest::newRow("3 by message, any case")
            << make(authError("Invalid LOGIN credentials", "")) << kCredentials;
        QTest::newRow("3 beats 5 although the message says password")
            << make(authError("Invalid login credentials: wrong password", "")) << kCredentials;
        QTest::newRow("4 by code") << make(authError("x", "user_already_exists", 422)) << kExists;
        QTest::newRow("4 by message") << make(authError("User already registered", "", 422)) << kExists;
        QTest::newRow("5 by code") << make(authError("too short", "weak_password", 422)) << kWeak;
        QTest::newRow("5 same-password rejection")
            << make(
                   authError("New password should be different from the old password.", "same_password", 422))
            << kWeak;
        QTest::newRow("6 by code") << make(authError("slow down", "over_email_send_rate_limit", 429))
                                   << kRate;
        QTest::newRow("6 by message") << make(authError("Email rate limit exceeded", "", 429)) << kRate;
        QTest::newRow("7 by code") << make(authError("Token is no longer usable", "otp_expired", 403))
                                   << kOtp;
        QTest::newRow("7 invalid otp") << make(authError("Invalid OTP", "", 403)) << kOtp;
        QTest::newRow("8 host lookup")
            << make(BackendError(ErrorKind::HostLookup, Service::Auth, "nowhere.invalid")) << kNetwork;
        QTest::newRow("8 socket error")
            << make(BackendError(ErrorKind::Connection, Service::Auth, "Connection refused")) << kNetwork;
        QTest::newRow("8 time-out") << make(BackendError(ErrorKind::Timeout, Service::Rest, "30 s"))
                                    << kNetwork;
        QTest::newRow("8 text mentions network")
            << make(std::runtime_error("Network is unreachable")) << kNetwork;
        // A REST error whose message says "password" skips every auth rule and falls through to
        // the catch-all text.
        QTest::newRow("auth rules need an auth error: REST error mentioning password")
            << make(BackendError(ErrorKind::Http, Service::Rest, "password column", "42501", 403)) << kOther;
        QTest::newRow("9 unknown auth error")
            << make(authError("Signups not allowed", "signup_disabled", 422)) << kOther;
        QTest::newRow("9 plain") << make(std::runtime_error("boom")) << kOther;
        QTest::newRow("invited completion without proof")
            << make(InviteVerificationSentError())
            << "Güvenliğiniz için e-posta adresinize bir doğrulama bağlantısı gönderdik. Şifrenizi "
               "belirlemek için bu bağlantıyı açın.";
    }
    // error() is called twice: once for the mapping and once to test for null. Each call builds a
    // new exception_ptr.
    void friendlyErrors() {
        QFETCH(ErrorFactory, error);
        QFETCH(QString, text);
        g_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        const QString got = friendlyAuthErrorMessage(error());
        // The handler is restored before QCOMPARE, because a failing compare returns from the test
        // and would otherwise leave captureLog installed.
        qInstallMessageHandler(previous);
        QCOMPARE(got, text);
        // Every error past the first rule is logged first, in one line.
        if (error()) {
            QCOMPARE(g_log.size(), 1);
            QVERIFY2(g_log.first().startsWith("Auth Error Log: "), qPrintable(g_log.first()));
            QVERIFY(!g_log.first().contains(u'\n'));
        } else {
            QVERIFY(g_log.isEmpty());
        }
    }

    // Names are taken from display_name, then full_name, then name. A display_name that is present
    // but blank or only spaces falls back to the e-mail's local part, not to the next key. A null
    // display_name is skipped to the next key. No e-mail, or one without "@", gives "User".
    // Initials are the upper-cased first letters of up to two words, so "Ayşe Örnek" gives "AÖ"
    // and "ayse.ornek" gives "A".
    void appUserNames_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("no metadata: local part") << "ayse.ornek@studio.io"
                                                 << "{}"
                                                 << "ayse.ornek"
                                                 << "A";
        QTest::newRow("no @: User") << "no-at-sign"
                                    << "{}"
                                    << "User"
                                    << "U";
        QTest::newRow("no e-mail at all") << ""
                                          << "{}"
                                          << "User"
                                          << "U";
        QTest::newRow("spaces only fall back") << "deniz@x.io"
                                               << "{'display_name':'   '}"
                                               << "deniz"
                                               << "D";
        QTest::newRow("display name trimmed") << "a@x.io"
                                              << "{'display_name':'  Ayşe Örnek '}"
                                              << "Ayşe Örnek"
                                              << "AÖ";
        QTest::newRow("full_name second") << "a@x.io"
                                          << "{'full_name':'ayşe'}"
                                          << "ayşe"
                                          << "A";
        QTest::newRow("name third") << "a@x.io"
                                    << "{'name':'Can Ek'}"
                                    << "Can Ek"
                                    << "CE";
        QTest::newRow("null display name skipped") << "a@x.io"
                                                   << "{'display_name':null,'name':'Bo'}"
                                                   << "Bo"
                                                   << "B";
        QTest::newRow("present blank display name wins over full_name")
            << "kim@x.io"
            << "{'display_name':'','full_name':'Kim Lee'}"
            << "kim"
            << "K";
        QTest::newRow("first @ splits") << "a@b@c"
                                        << "{}"
                                        << "a"
                                        << "A";
    }
    void appUserNames() {
        QFETCH(QString, email);
        QFETCH(QString, metadata);
        // Only id, email and metadata are set; the names come from these alone.
        backend::User u;
        u.id = QStringLiteral("u-1");
        u.email = email;
        u.userMetadata = json(metadata.toUtf8().constData());
        const AppUser a = AppUser::fromSupabaseUser(u);
        QCOMPARE(a.id, QStringLiteral("u-1"));
        QTEST(a.displayName, "displayName");
        QTEST(a.initials(), "initials");
    }

    void appUserRejectsNonTextNames() {
        // A non-string display_name raises MalformedRowError instead of being coerced.
        QVERIFY_THROWS_EXCEPTION(MalformedRowError,
                                 AppUser::fromParts("u", "a@b.c", json("{'display_name': 5}")));
        // An empty or space-only name gives the "U" initial, like the "User" fallback.
        QCOMPARE(AppUser({"u", ""}).initials(), QStringLiteral("U"));
        QCOMPARE(AppUser({"u", "   "}).initials(), QStringLiteral("U"));
    }

    void signUpMetadata_data() {
        QTest::addColumn<bool>("invited");
        QTest::addColumn<QString>("studio");
        QTest::addColumn<QString>("expected");
        // Studio keys appear only for a non-invited sign-up with a non-blank studio name (trimmed,
        // with the trimmed currency). Otherwise, including a blank studio, has_invite is stored as
        // the string "true".
        QTest::newRow("new studio")
            << false << "  Pixel Forge "
            << "{'currency_code':'TRY','display_name':'Ayşe','studio_name':'Pixel Forge'}";
        QTest::newRow("invited: no studio keys") << true << "Pixel Forge"
                                                 << "{'display_name':'Ayşe','has_invite':'true'}";
        QTest::newRow("not invited, blank studio") << false << "   "
                                                   << "{'display_name':'Ayşe','has_invite':'true'}";
    }
    void signUpMetadata() {
        QFETCH(bool, invited);
        QFETCH(QString, studio);
        QFETCH(QString, expected);
        // Every input is padded with spaces so each row also proves trimming.
        const QJsonObject got = AuthRepository::signUpMetadata(" TRY ", " Ayşe ", invited, studio);
        QCOMPARE(got, json(expected.toUtf8().constData()));
        if (got.contains("has_invite")) QVERIFY(got.value("has_invite").isString());
    }

    void likePatternsAreLiteral_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("percent") << "%"
                                 << "\\%";
        QTest::newRow("underscore") << "a_b"
                                    << "a\\_b";
        // The backslash is escaped first, so the escapes added for % and _ are not doubled: the
        // two characters backslash and percent become two backslashes followed by backslash and
        // percent.
        QTest::newRow("backslash first") << "\\%"
                                         << "\\\\\\%";
        QTest::newRow("plain") << "Pixel Forge"
                               << "Pixel Forge";
    }
    void likePatternsAreLiteral() {
        QFETCH(QString, in);
        QTEST(AuthRepository::escapeLikePattern(in), "out");
    }

    void invitationLinkSession() {
        // A token whose claims name the address (the signature is not checked here).
        const QByteArray claims =
            QByteArray(R"({"email":"Invited@Example.com","sub":"u1"})")
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(claims) + ".sig";
        const QUrl link("nortavale://invite?email=invited%40example.com#access_token=" + token +
                        "&refresh_token=r1&expires_in=3600&token_type=bearer&type=magiclink");
        const auto s = InvitationLinkSession::fromLink(link);
        QVERIFY(s);
        // The e-mail comes from the token's claims, keeping their mixed case, not from the
        // lower-cased query parameter.
        QCOMPARE(s->email, QStringLiteral("Invited@Example.com"));
        QCOMPARE(s->refreshToken, QStringLiteral("r1"));
        // Without a fragment carrying tokens there is no session, and an error fragment also gives
        // none.
        QVERIFY(!InvitationLinkSession::fromLink(QUrl("nortavale://invite?email=a%40b.c")));
        QVERIFY(!InvitationLinkSession::fromLink(
            QUrl("nortavale://invite#error=access_denied&error_code=otp_expired")));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstAuthDomain)
#include "tst_auth_domain.moc"
