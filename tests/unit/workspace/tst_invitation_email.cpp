/*
 * Checks the pure invitation-mail functions: how SMTP connection settings and the sender are
 * derived from a key lookup, how the deep link, HTML escaping and header sanitizing treat unusual
 * text, and the exact plain, HTML and MIME output. Each test builds its configuration with
 * lookupOf from a "KEY=value;KEY=value" string, so an absent key and a key with an empty value
 * reach the code under test as different things. Data-driven tests pair a *_data slot that fills a
 * QTest table with a slot that fetches one row at a time. decodedParts undoes the base64 multipart
 * body so the MIME test can compare decoded text.
 */
#include "features/workspace/domain/invitation_email.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace nv::invitation_mail;

namespace {

// Splits on ';', dropping empty pieces, then at the first '='. The value keeps everything after
// it, spaces included, so trimming is left to the code under test, and "SMTP_SSL=" stores the key
// with an empty value.
ConfigLookup lookupOf(const QString& pairs) {
    QHash<QString, QString> values;
    for (const QString& pair : pairs.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    // The lambda copies the hash, so the lookup stays valid after this function returns. Absent
    // keys give std::nullopt while a present empty key gives an empty string, and the rows after
    // the empty-value note depend on that difference.
    return [values](const QString& key) -> std::optional<QString> {
        if (!values.contains(key)) return std::nullopt;
        return values.value(key);
    };
}

// Host passed as the fallback when SMTP_HOST is absent; the empty-config row expects it to yield
// implicit TLS on 465.
const QString kDefaultHost = QStringLiteral("smtp.gmail.com");

// The body parts of a multipart message, decoded.
QStringList decodedParts(const QByteArray& mime, const QByteArray& boundary) {
    QStringList out;
    qsizetype pos = 0;
    // Only opening delimiters are followed by CRLF; the closing "--boundary--" is not, so the loop
    // stops after the last part.
    const QByteArray marker = "--" + boundary + "\r\n";
    while ((pos = mime.indexOf(marker, pos)) >= 0) {
        pos += marker.size();
        // A part's headers end at the first blank line, and its body starts four bytes later.
        const qsizetype bodyStart = mime.indexOf("\r\n\r\n", pos) + 4;
        // The body runs up to the next delimiter, which for the last part is the closing one.
        const qsizetype end = mime.indexOf("--" + boundary, bodyStart);
        QByteArray b64 = mime.mid(bodyStart, end - bodyStart);
        // Base64 in the message is wrapped into CRLF-separated lines, which must be joined before
        // decoding.
        b64.replace("\r\n", "");
        out << QString::fromUtf8(QByteArray::fromBase64(b64));
    }
    return out;
}

} // namespace

class TstInvitationEmail : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the configuration and five expectations: implicitTls and port as resolved
    // from the keys, then the host, port and TLS choice used for the server. An SSL value equal to
    // "true" in any letter case turns TLS on, and any other present value, even "yes" or empty,
    // turns it off. With no SSL key, port 465 alone turns it on, and without a usable port the
    // result is 465 with TLS and 587 without.
    void smtpRules_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("serverHost");
        QTest::addColumn<int>("serverPort");
        QTest::addColumn<bool>("serverTls");
        QTest::newRow("port 465 without SSL key: TLS")
            << "SMTP_HOST=mail.example.com;SMTP_PORT=465" << true << 465 << "mail.example.com" << 465 << true;
        QTest::newRow("SSL false beats port 465") << "SMTP_HOST=mail.example.com;SMTP_PORT=465;SMTP_SSL=false"
                                                  << false << 465 << "mail.example.com" << 465 << false;
        // On a Gmail host, such as Smtp.GMAIL.com or relay.gmail.com, the server host becomes
        // smtp.gmail.com. Its port is 465 with TLS and 587 without, and a configured 465 forces
        // server TLS even with SSL=false, as here, where implicitTls stays false but serverTls is
        // true.
        QTest::newRow("Gmail on 465 always TLS") << "SMTP_HOST=smtp.gmail.com;SMTP_PORT=465;SMTP_SSL=false"
                                                 << false << 465 << "smtp.gmail.com" << 465 << true;
        QTest::newRow("no port, no SSL, other host: 587 plain start")
            << "SMTP_HOST=mail.example.com" << false << 587 << "mail.example.com" << 587 << false;
        QTest::newRow("default host is Gmail: TLS on 465")
            << "" << true << 465 << "smtp.gmail.com" << 465 << true;
        QTest::newRow("SSL TRUE in any case, no port: 465")
            << "SMTP_HOST=mail.example.com;SMTP_SSL=TRUE" << true << 465 << "mail.example.com" << 465 << true;
        QTest::newRow("SSL yes is not true") << "SMTP_HOST=mail.example.com;SMTP_SSL=yes" << false << 587
                                             << "mail.example.com" << 587 << false;
        QTest::newRow("port not a number, SSL on") << "SMTP_HOST=mail.example.com;SMTP_PORT=abc;SMTP_SSL=true"
                                                   << true << 465 << "mail.example.com" << 465 << true;
        QTest::newRow("port not a number, no SSL key") << "SMTP_HOST=mail.example.com;SMTP_PORT=abc" << false
                                                       << 587 << "mail.example.com" << 587 << false;
        QTest::newRow("own port with TLS") << "SMTP_HOST=mail.example.com;SMTP_PORT=2525;SMTP_SSL=true"
                                           << true << 2525 << "mail.example.com" << 2525 << true;
        QTest::newRow("Gmail alias on 587")
            << "SMTP_HOST=Smtp.GMAIL.com;SMTP_PORT=587" << false << 587 << "smtp.gmail.com" << 587 << false;
        // Worked case: relay.gmail.com with port 2525 and SSL true keeps 2525 in the resolved port
        // but connects to smtp.gmail.com on 465 with TLS.
        QTest::newRow("Gmail ignores other ports: TLS chosen")
            << "SMTP_HOST=relay.gmail.com;SMTP_PORT=2525;SMTP_SSL=true" << true << 2525 << "smtp.gmail.com"
            << 465 << true;
        QTest::newRow("Gmail ignores other ports: no TLS")
            << "SMTP_HOST=relay.gmail.com;SMTP_PORT=2525" << false << 2525 << "smtp.gmail.com" << 587
            << false;
        // Spaces around host and port are trimmed before the 465 check, so " 465 " still selects
        // TLS.
        QTest::newRow("values are trimmed") << "SMTP_HOST= mail.example.com ;SMTP_PORT= 465 " << true << 465
                                            << "mail.example.com" << 465 << true;
        // Present but empty values follow the rules for present keys, not for absent ones.
        QTest::newRow("empty SSL value beats port 465")
            << "SMTP_HOST=mail.example.com;SMTP_PORT=465;SMTP_SSL=" << false << 465 << "mail.example.com"
            << 465 << false;
        QTest::newRow("empty SSL value on Gmail: no TLS from the start")
            << "SMTP_HOST=smtp.gmail.com;SMTP_SSL=" << false << 587 << "smtp.gmail.com" << 587 << false;
        QTest::newRow("empty port is not 465 and not a number")
            << "SMTP_HOST=mail.example.com;SMTP_PORT=" << false << 587 << "mail.example.com" << 587 << false;
        QTest::newRow("empty port on Gmail: the port rule, not the host rule")
            << "SMTP_HOST=smtp.gmail.com;SMTP_PORT= " << false << 587 << "smtp.gmail.com" << 587 << false;
        QTest::newRow("empty port with SSL true: 465")
            << "SMTP_HOST=mail.example.com;SMTP_PORT=;SMTP_SSL=true" << true << 465 << "mail.example.com"
            << 465 << true;
    }
    // One lookup feeds both layers of the result, so a row can show the configured port differing
    // from the server port.
    void smtpRules() {
        QFETCH(QString, config);
        const SmtpSettings s = resolveSmtpSettings(lookupOf(config), kDefaultHost);
        QTEST(s.implicitTls, "implicitTls");
        QTEST(s.port, "port");
        QTEST(s.serverHost, "serverHost");
        QTEST(s.serverPort, "serverPort");
        QTEST(s.serverImplicitTls, "serverTls");
    }

    // Rows cover the login fallback from SMTP_USER to GMAIL_USER, either password key, and the
    // sender defaults.
    void configuredAndSender_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("fromEmail");
        QTest::newRow("SMTP keys") << "SMTP_USER=a@x.io;SMTP_PASS=pw" << true << "a@x.io"
                                   << "NortaVale"
                                   << "a@x.io";
        QTest::newRow("Gmail keys") << "GMAIL_USER=g@gmail.com;GMAIL_APP_PASSWORD=pw" << true << "g@gmail.com"
                                    << "NortaVale"
                                    << "g@gmail.com";
        // An empty SMTP_USER counts as missing, so GMAIL_USER is used, while SMTP_PASS still
        // serves as the password.
        QTest::newRow("empty SMTP_USER falls back")
            << "SMTP_USER=;GMAIL_USER=g@gmail.com;SMTP_PASS=pw" << true << "g@gmail.com"
            << "NortaVale"
            << "g@gmail.com";
        // A user alone is not enough: isSmtpConfigured needs a password that is not blank after
        // trimming, yet the login and sender are still resolved.
        QTest::newRow("no password") << "SMTP_USER=a@x.io" << false << "a@x.io"
                                     << "NortaVale"
                                     << "a@x.io";
        QTest::newRow("blank password") << "SMTP_USER=a@x.io;SMTP_PASS=   " << false << "a@x.io"
                                        << "NortaVale"
                                        << "a@x.io";
        // SMTP_FROM_NAME is trimmed; without SMTP_FROM_EMAIL the sender address is the login.
        QTest::newRow("sender keys")
            << "SMTP_USER=a@x.io;SMTP_PASS=pw;SMTP_FROM_NAME= Pixel Team ;SMTP_FROM_EMAIL=noreply@x.io"
            << true << "a@x.io"
            << "Pixel Team"
            << "noreply@x.io";
        QTest::newRow("nothing") << "" << false << ""
                                 << "NortaVale"
                                 << "";
    }
    // Two separate lookups are built from one string, and each holds its own copy of the values.
    void configuredAndSender() {
        QFETCH(QString, config);
        QTEST(isSmtpConfigured(lookupOf(config)), "configured");
        const SmtpSettings s = resolveSmtpSettings(lookupOf(config), kDefaultHost);
        QTEST(s.login, "login");
        QTEST(s.fromName, "fromName");
        QTEST(s.fromEmail, "fromEmail");
    }

    // The email, studio and inviter are percent-encoded as query values. '+', '@', '&', '=', '?',
    // '#' and spaces are encoded, as are non-ASCII letters as UTF-8 bytes, while the apostrophe
    // and parentheses stay as typed.
    void deepLink() {
        QCOMPARE(invitationDeepLink("new.person+1@x.com", "Pixel & Co", "Ayşe Örnek"),
                 QStringLiteral("nortavale://invite?email=new.person%2B1%40x.com&studio=Pixel%20%26%20Co"
                                "&invited_by=Ay%C5%9Fe%20%C3%96rnek"));
        QCOMPARE(invitationDeepLink("a@b.c", "x=y?z#", "O'Neil (lead)"),
                 QStringLiteral(
                     "nortavale://invite?email=a%40b.c&studio=x%3Dy%3Fz%23&invited_by=O'Neil%20(lead)"));
    }

    // The five HTML-special characters map to entities, with the apostrophe as &#39;.
    void escaping_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("all five") << "&<>\"'"
                                  << "&amp;&lt;&gt;&quot;&#39;";
        // '&' is escaped too, so text that already looks like an entity is shown literally instead
        // of being interpreted.
        QTest::newRow("entity stays literal") << "&lt;b&gt;"
                                              << "&amp;lt;b&amp;gt;";
        QTest::newRow("tag") << "<script>alert('x')</script>"
                             << "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
        QTest::newRow("plain") << "Pixel Forge"
                               << "Pixel Forge";
    }
    void escaping() {
        QFETCH(QString, in);
        QTEST(escapeHtml(in), "out");
    }

    // Each CR, LF, tab, other control character and U+2028 becomes one space. CRLF therefore turns
    // into two spaces, and the text after it stays on the same header line instead of starting a
    // new header.
    void headerValuesLoseControlCharacters() {
        QCOMPARE(headerSafe("Pixel\r\nBcc: victim@x.com"), QStringLiteral("Pixel  Bcc: victim@x.com"));
        QCOMPARE(headerSafe(QStringLiteral("a\tb\x01"
                                           "c\u2028d")),
                 QStringLiteral("a b c d"));
    }

    // The plain-text body inserts values unescaped, writes the role in upper case and quotes the
    // studio name; any change to its wording breaks this exact comparison.
    void plainTextBodyIsExact() {
        InvitationContent c{"Ayşe", "ayse@studio.io", "Pixel <Forge>", "partner",
                            "nortavale://invite?email=a%40b.c"};
        const QString expected = QStringLiteral(
            "NortaVale | Studio Invitation\n\nYou Have Been Invited\n\n"
            "Ayşe has invited you to join \"Pixel <Forge>\" as PARTNER on NortaVale.\n\n"
            "Studio: Pixel <Forge>\nRole: PARTNER\nInvited by: Ayşe (ayse@studio.io)\n\n"
            "Accept Invitation & Join Studio:\nnortavale://invite?email=a%40b.c\n\n"
            "If you already have a NortaVale account, sign in and accept from your pending invitations.\n\n"
            "If you did not expect this invitation, you can safely ignore this email.\n\n"
            "NortaVale • Indie Game Studio Management Platform\n");
        QCOMPARE(plainTextBody(c), expected);
        // The subject reuses the inviter name and the quoted studio name.
        QCOMPARE(subject(c),
                 QStringLiteral("NortaVale Invitation: Ayşe invited you to join \"Pixel <Forge>\""));
    }

    // Every content field holds markup, quotes or '&', so each assertion checks that one field
    // appears only in escaped form.
    void htmlBodyEscapesEveryValue() {
        InvitationContent c{"<b>Eve</b>", "eve@x.io\"><img>", "Pixel <Forge> & 'Co'", "vi<ewer",
                            "nortavale://invite?email=a%40b.c&studio=S"};
        const QString html = htmlBody(c);
        QVERIFY(html.startsWith("<!DOCTYPE html>"));
        QVERIFY(html.contains("<title>NortaVale Invitation</title>"));
        QVERIFY(html.contains("&lt;b&gt;Eve&lt;/b&gt;"));
        QVERIFY(!html.contains("<b>Eve"));
        QVERIFY(html.contains("eve@x.io&quot;&gt;&lt;img&gt;"));
        QVERIFY(html.contains("Pixel &lt;Forge&gt; &amp; &#39;Co&#39;"));
        // The role is upper-cased before escaping: "vi<ewer" becomes "VI<EWER" and then
        // "VI&lt;EWER", whereas escaping first would give "&LT;".
        QVERIFY(html.contains("STUDIO INVITATION &bull; VI&lt;EWER"));
        // The link itself is escaped for the attribute, so its '&' appears as &amp; inside href.
        QVERIFY(html.contains("href=\"nortavale://invite?email=a%40b.c&amp;studio=S\" target=\"_blank\""));
        QVERIFY(html.contains("Accept Invitation &amp; Join Studio"));
        QVERIFY(html.contains("You Have Been Invited"));
        QVERIFY(html.contains("NortaVale &bull; Indie Game Studio Management Platform"));
        QVERIFY(html.contains(
            "Already have a NortaVale account? Sign in and accept from your pending invitations."));
        QVERIFY(html.contains("max-width:520px"));
        QVERIFY(html.contains("#059669"));
    }

    // Only https links and the app's deep-link scheme are kept. javascript:, plain http and a
    // value with a space before the scheme are replaced by "#".
    void htmlBodyRefusesForeignLinks_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://backend.example/auth/v1/verify?x=1" << true;
        QTest::newRow("deep link") << "nortavale://invite?email=x" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("plain http") << "http://example.com" << false;
        QTest::newRow("upper-case scheme smuggled") << " https://x" << false;
    }
    void htmlBodyRefusesForeignLinks() {
        QFETCH(QString, action);
        QFETCH(bool, kept);
        const QString html = htmlBody({"n", "e", "s", "member", action});
        // Checks both sides: the escaped link is present exactly when kept, and the "#"
        // placeholder exactly when not.
        QCOMPARE(html.contains(QStringLiteral("href=\"") + escapeHtml(action) + u'"'), kept);
        QCOMPARE(html.contains("href=\"#\""), !kept);
    }

    // Inserted values that look like template markers stay literal, so a studio named "%NAME%" or
    // an inviter named "%ROLE%" is not replaced by another value.
    void markerLikeValuesAreNotExpanded() {
        const QString html = htmlBody({"%ROLE%", "e@x", "%NAME%", "member", "nortavale://x"});
        QVERIFY(html.contains("<strong style=\"color:#FFFFFF;\">%ROLE%</strong> has invited"));
        QVERIFY(html.contains("join <strong style=\"color:#FFFFFF;\">%NAME%</strong>"));
    }

    // The sender name and the subject both carry CRLF plus a header line, to prove that neither
    // can add a header.
    void mimeMessage() {
        MailMessage m{"Pixel\r\nBcc: evil@x.com",
                      "sender@x.io",
                      "to@y.io",
                      "NortaVale Invitation: Ayşe invited you to join \"Ö\"\r\nX-Evil: 1",
                      "plain ü",
                      "<p>html ü</p>"};
        const QByteArray boundary = "nv-boundary-1";
        const QByteArray mime = buildMimeMessage(m, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                                 boundary, "id-1@nortavale");
        // Takes the header block up to and including the CRLF of its last line. Splitting on '\n'
        // leaves one trailing empty element, which is removed and checked here, and every other
        // line must still end in '\r'.
        QList<QByteArray> headerLines = mime.left(mime.indexOf("\r\n\r\n") + 2).split('\n');
        QCOMPARE(headerLines.takeLast(), QByteArray());
        for (const QByteArray& line : headerLines) {
            QVERIFY2(!line.startsWith("Bcc") && !line.startsWith("X-Evil"), line.constData());
            QVERIFY2(line.endsWith('\r'), "header lines end in CRLF");
        }
        // After sanitizing, this sender name is written as a UTF-8 base64 encoded word, while the
        // one-word name below is written bare.
        const QByteArray encodedName = "=?UTF-8?B?" + QByteArray("Pixel  Bcc: evil@x.com").toBase64() + "?=";
        QVERIFY(mime.contains("From: " + encodedName + " <sender@x.io>\r\n"));
        MailMessage plainSender = m;
        plainSender.fromName = "NortaVale";
        QVERIFY(buildMimeMessage(plainSender, QDateTime::currentDateTimeUtc(), boundary, "i@n")
                    .contains("From: NortaVale <sender@x.io>\r\n"));
        // The recipient has no display name and is written in angle brackets only.
        QVERIFY(mime.contains("To: <to@y.io>\r\n"));
        // The date is formatted in RFC 5322 style, with a numeric +0000 zone for a UTC time.
        QVERIFY(mime.contains("Date: Thu, 02 Jan 2025 03:04:05 +0000\r\n"));
        QVERIFY(mime.contains("Content-Type: multipart/alternative; boundary=\"nv-boundary-1\""));
        // The subject is one base64 encoded word; decoding it must show the CRLF already turned
        // into two spaces.
        const QRegularExpression subj(QStringLiteral("Subject: =\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=\r\n"));
        const auto match = subj.match(QString::fromLatin1(mime));
        QVERIFY(match.hasMatch());
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())),
                 QStringLiteral("NortaVale Invitation: Ayşe invited you to join \"Ö\"  X-Evil: 1"));
        // The plain part comes first and the HTML part second, each decoding back to its UTF-8
        // text.
        QCOMPARE(decodedParts(mime, boundary), (QStringList{"plain ü", "<p>html ü</p>"}));
        // The message ends with the closing delimiter and a CRLF.
        QVERIFY(mime.endsWith("--nv-boundary-1--\r\n"));
    }
};

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TstInvitationEmail)
#include "tst_invitation_email.moc"
