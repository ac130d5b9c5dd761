/*
 * Table-driven checks of classifyStartLink. It sorts a start argument into None, Invitation,
 * Authentication or Plain and extracts the e-mail, studio, inviter and signup flag. Several things
 * mark an invitation: an invite host or path, a studio parameter, or type=invite in the query or
 * fragment. An invitation's e-mail may come from the payload of an access token. An access token
 * without type=invite marks an authentication link. tokenFor builds the three-part tokens these
 * rows use.
 */
#include "core/services/start_link.h"

#include <QTest>

using nv::StartLink;
Q_DECLARE_METATYPE(StartLink::Kind)

namespace {
// An unsigned token whose payload carries the given e-mail.
QString tokenFor(const QString& email) {
    // The e-mail is placed into the JSON text without escaping, so callers must pass one without
    // quotes. The payload is base64url-encoded without padding to form the middle segment between
    // two fixed segments.
    const QByteArray payload = QStringLiteral(R"({"email":"%1","role":"authenticated"})").arg(email).toUtf8();
    return "eyJhbGciOiJIUzI1NiJ9." +
           QString::fromLatin1(
               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           ".c2ln";
}
} // namespace

class TstStartLink : public QObject {
    Q_OBJECT
private slots:
    void classify_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<StartLink::Kind>("kind");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("studio");
        QTest::addColumn<QString>("invitedBy");
        QTest::addColumn<bool>("signup");
        using K = StartLink::Kind;
        // A null QString becomes std::nullopt in classify, which is how a start without any
        // argument is tested.
        QTest::newRow("no argument") << QString() << K::None << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("not a URI") << "just some words" << K::None << ""
                                   << ""
                                   << "" << false;
        QTest::newRow("invitation by host, encoded values")
            << "nortavale://"
               "invite?email=ayse%40brightmoss.io&studio=Brightmoss%20Interactive&invited_by=Can%20Y"
            << K::Invitation << "ayse@brightmoss.io"
            << "Brightmoss Interactive"
            << "Can Y" << false;
        // When the link names no studio, an invitation still reports "Studio" as its studio.
        QTest::newRow("invitation by path")
            << "https://app.example/join/invite?email=a@b.co" << K::Invitation << "a@b.co"
            << "Studio"
            << "" << false;
        QTest::newRow("invitation by studio parameter")
            << "nortavale://x?studio=Foo+Bar&email=a@b.co" << K::Invitation << "a@b.co"
            << "Foo Bar"
            << "" << false;
        QTest::newRow("invitation by query type")
            << "nortavale://x?type=invite&email=a@b.co" << K::Invitation << "a@b.co"
            << "Studio"
            << "" << false;
        // This link has no email parameter, so the expected e-mail can only come from decoding the
        // token's payload.
        QTest::newRow("invitation by fragment type, e-mail from token")
            << "nortavale://callback#access_token=" + tokenFor("zeynep@studio.test") + "&type=invite"
            << K::Invitation << "zeynep@studio.test"
            << "Studio"
            << "" << false;
        // With no second dot-separated segment there is no payload to read: the link stays an
        // invitation, just without an e-mail.
        QTest::newRow("token with fewer than two parts gives no e-mail")
            << "nortavale://invite#access_token=abc&type=invite" << K::Invitation << ""
            << "Studio"
            << "" << false;
        // The access token without type=invite makes this authentication, and no field is filled
        // even though the token's payload carries an e-mail.
        QTest::newRow("authentication link in fragment")
            << "nortavale://callback#access_token=" + tokenFor("a@b.co") + "&refresh_token=r&type=magiclink"
            << K::Authentication << ""
            << ""
            << "" << false;
        QTest::newRow("authentication link in query")
            << "nortavale://cb?access_token=x.y.z" << K::Authentication << ""
            << ""
            << "" << false;
        // A signup host or path sets the signup flag; the kind stays Plain, and the query's e-mail
        // is still decoded.
        QTest::newRow("plain link with e-mail and host signup")
            << "nortavale://signup?email=new%40user.io" << K::Plain << "new@user.io"
            << ""
            << "" << true;
        QTest::newRow("plain link with signup path") << "https://x.test/signup" << K::Plain << ""
                                                     << ""
                                                     << "" << true;
        QTest::newRow("plain link without anything") << "nortavale://home" << K::Plain << ""
                                                     << ""
                                                     << "" << false;
    }
    void classify() {
        QFETCH(QString, link);
        QFETCH(StartLink::Kind, kind);
        QFETCH(QString, email);
        QFETCH(QString, studio);
        QFETCH(QString, invitedBy);
        QFETCH(bool, signup);
        // Only a null link maps to nullopt; an empty but non-null string would be passed through
        // as a value.
        const auto l = nv::classifyStartLink(link.isNull() ? std::nullopt : std::optional(link));
        QCOMPARE(l.kind, kind);
        QCOMPARE(l.email, email);
        QCOMPARE(l.studio, studio);
        QCOMPARE(l.invitedBy, invitedBy);
        QCOMPARE(l.signup, signup);
    }
};

QTEST_GUILESS_MAIN(TstStartLink)
#include "tst_start_link.moc"
