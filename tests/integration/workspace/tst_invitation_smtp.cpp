/*
 * Sends invitation mail through InvitationEmailService to the local backend's mail catcher and
 * checks both what the recipient receives and what the log records. Each case builds an EnvStore
 * with smtpEnv, gives the service a CurlSmtpSender, awaits sendInvitationEmail through wait(),
 * then reads LogCapture lines and the catcher's stored mails. The cases cover a delivered mail
 * whose inputs carry markup, padding and line breaks; a refused login; a certificate outside the
 * system trust store; a server that never answers, followed by the backend's own invite; and a
 * configuration that was never loaded.
 */
#include <nv_test/backend_fixture.h>

#include "features/workspace/data/invitation_email_service.h"
#include "features/workspace/domain/invitation_email.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace nv;
using namespace nv_test;
using namespace std::chrono_literals;

namespace {

// Starts from the catcher's TLS settings in the backend environment file, then lets `extra` add or
// override keys; QHash::insert replaces an existing key, so {"SMTP_PASS", ...} swaps the real
// password for a wrong one.
config::EnvStore smtpEnv(QHash<QString, QString> extra = {}) {
    QHash<QString, QString> values{
        {"SMTP_USER", env("SMTP_USER")},
        {"SMTP_PASS", env("SMTP_PASS")},
        {"SMTP_HOST", env("SMTP_HOST")},
        {"SMTP_PORT", env("SMTP_TLS_PORT")},
        {"SMTP_SSL", "true"},
        {"SMTP_FROM_EMAIL", "studio@nortavale.test"},
    };
    for (auto it = extra.begin(); it != extra.end(); ++it) values.insert(it.key(), it.value());
    config::EnvStore e;
    // A store that never gets this call throws NotInitializedError when read, as
    // notLoadedConfigurationRaises checks.
    e.setForTesting(values);
    return e;
}

// Trusts the CA file named by SMTP_CA_FILE, so the catcher's certificate passes;
// untrustedCertificateIsRefused builds its sender without this file.
std::shared_ptr<SmtpSender> catcherTls() { return std::make_shared<CurlSmtpSender>(env("SMTP_CA_FILE")); }

} // namespace

class TstInvitationSmtp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        // SMTP_PORT in smtpEnv comes only from this key, so an empty value would leave every case
        // without a port.
        QVERIFY(!env("SMTP_TLS_PORT").isEmpty());
    }

    void emailAsReceived() {
        // The display name holds a CRLF followed by a header line; the checks below expect that
        // text inside From and no separate Bcc header.
        const config::EnvStore e = smtpEnv({{"SMTP_FROM_NAME", "Pixel\r\nBcc: victim@example.com"}});
        InvitationEmailService service(&e, nullptr, catcherTls());
        const QString to = uniqueEmail("smtp");
        LogCapture log;
        // The sender name and recipient arrive padded and in mixed case, but the log and mail
        // checks use the plain lower-case `to` and the trimmed name, so the service is expected to
        // normalise both.
        const bool sent =
            wait(service.sendInvitationEmail("lead@pixel.test", " Ayşe <Lead> ", "  " + to.toUpper() + " ",
                                             "partner", "Pixel <Forge> & Co", true));
        QVERIFY2(sent, qPrintable(log.joined()));
        QVERIFY(log.has("[INFO] [InvitationEmailService] Dispatching custom studio invitation via SMTP to: " +
                        to + " (userExists: true)"));
        QVERIFY(log.has("[SUCCESS] [InvitationEmailService] SMTP email sent: "));
        QVERIFY(log.has("[SUCCESS] [InvitationEmailService] Studio invitation email delivered via SMTP to: " +
                        to));
        QVERIFY2(!log.joined().contains(env("SMTP_PASS")), "the password never reaches the log");

        // Polls the catcher's HTTP API for up to 10 s until one mail for this address exists.
        const auto mails = waitForMails(to, 1);
        QCOMPARE(mails.size(), 1);
        const QJsonObject m = mails[0];
        QCOMPARE(
            m.value("subject").toString(),
            QStringLiteral("NortaVale Invitation: Ayşe <Lead> invited you to join \"Pixel <Forge> & Co\""));
        // The catcher demands a login (refusedLoginIsReported shows a wrong password fails).
        // The connection is TLS from the start: untrustedCertificateIsRefused fails on the certificate.
        QCOMPARE(m.value("from").toString(), QStringLiteral("studio@nortavale.test"));
        const QJsonObject headers = m.value("headers").toObject();
        QVERIFY(!headers.contains("Bcc"));
        const QString from = headers.value("From").toString();
        QVERIFY2(from.contains("Bcc: victim@example.com") && from.endsWith("<studio@nortavale.test>"),
                 qPrintable(from));

        // The expected body is rebuilt with the same invitation_mail helpers from the trimmed
        // name, so the plain text is compared exactly rather than by substring.
        const QString link = invitation_mail::invitationDeepLink(to, "Pixel <Forge> & Co", "Ayşe <Lead>");
        const invitation_mail::InvitationContent content{"Ayşe <Lead>", "lead@pixel.test",
                                                         "Pixel <Forge> & Co", "partner", link};
        QString text = m.value("text").toString();
        // Line ends arrive as CRLF from the wire, while plainTextBody uses bare LF.
        text.replace("\r\n", "\n");
        QCOMPARE(text, invitation_mail::plainTextBody(content));
        const QString html = m.value("html").toString();
        // The HTML part must carry both names entity-escaped and never the raw <Forge> tag.
        QVERIFY(html.contains("Pixel &lt;Forge&gt; &amp; Co"));
        QVERIFY(html.contains("Ayşe &lt;Lead&gt;"));
        QVERIFY(!html.contains("<Forge>"));
        // The role "partner" appears upper-cased in the badge line.
        QVERIFY(html.contains("STUDIO INVITATION &bull; PARTNER"));
        QVERIFY(html.contains("href=\"" + invitation_mail::escapeHtml(link) + "\""));
    }

    // A wrong password makes the catcher answer 535 to the login. The service then logs a fallback
    // attempt, and with no backend client (nullptr) the send still resolves to false.
    void refusedLoginIsReported() {
        const config::EnvStore e = smtpEnv({{"SMTP_PASS", "not-the-password"}});
        InvitationEmailService service(&e, nullptr, catcherTls());
        LogCapture log;
        QVERIFY(
            !wait(service.sendInvitationEmail("a@b.c", "A", uniqueEmail("refused"), "member", "S", true)));
        QVERIFY2(log.has("[ERROR] [InvitationEmailService] Message not sent: "), qPrintable(log.joined()));
        QVERIFY(log.has("[ERROR] [InvitationEmailService] SMTP Problem: 535 - "));
        QVERIFY(log.has("[WARN] [InvitationEmailService] SMTP dispatch failed, attempting fallback..."));
        QVERIFY(log.has("[WARN] [InvitationEmailService] Recipient "));
        QVERIFY(!log.joined().contains("not-the-password"));
    }

    void untrustedCertificateIsRefused() {
        const config::EnvStore e = smtpEnv();
        InvitationEmailService service(&e, nullptr, std::make_shared<CurlSmtpSender>()); // system trust only
        LogCapture log;
        QVERIFY(
            !wait(service.sendInvitationEmail("a@b.c", "A", uniqueEmail("untrusted"), "member", "S", true)));
        // Expects the "SMTP error" form, not the "SMTP Problem: 535" line that the refused login
        // produces.
        QVERIFY2(log.has("[ERROR] [InvitationEmailService] SMTP error: "), qPrintable(log.joined()));
    }

    void silentServerTimesOutThenFallsBack() {
        QTcpServer silent; // accepts and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        // Accepted sockets are kept in `held` so they stay open, and the client keeps waiting for
        // a greeting instead of seeing the connection close.
        connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
        const config::EnvStore e =
            smtpEnv({{"SMTP_PORT", QString::number(silent.serverPort())}, {"SMTP_SSL", "false"}});
        auto client = newClient();
        InvitationEmailService service(&e, client, catcherTls());
        // With 800 ms the expected log text reads "0.8 seconds", and the elapsed check below
        // allows 100 ms of slack.
        service.setSmtpTimeLimit(800ms);

        int ticks = 0; // the event loop keeps running while the SMTP attempt waits
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // Over at least 700 ms a 50 ms timer fires about 14 times, so requiring 8 ticks shows the
        // SMTP wait did not block the event loop.
        ticker.start(50);
        const QString to = uniqueEmail("silent");
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        // userExists is false and this service has a backend client, so after the timeout it falls
        // back to the backend's invite instead of failing.
        const bool sent = wait(service.sendInvitationEmail("a@b.c", "A", to, "member", "S", false));
        QVERIFY2(
            log.has(
                "[ERROR] [InvitationEmailService] SMTP error: SMTP connection timed out after 0.8 seconds"),
            qPrintable(log.joined()));
        QVERIFY(clock.elapsed() >= 700);
        QVERIFY2(ticks >= 8, qPrintable(QString::number(ticks)));
        // A new address then gets the backend's one-time sign-in link.
        QVERIFY(sent);
        QVERIFY(log.has("[SUCCESS] [InvitationEmailService] Supabase invite sent to: " + to));
        QCOMPARE(waitForMails(to, 1).size(), 1);
        // Whole seconds print without a decimal: 15s gives "15 seconds", while 800 ms gave "0.8
        // seconds".
        QVERIFY(CurlSmtpSender::timeoutMessage(15s) ==
                QStringLiteral("SMTP connection timed out after 15 seconds"));
    }

    // A default EnvStore was never filled, so reading the SMTP settings throws, and the exception
    // propagates out of wait().
    void notLoadedConfigurationRaises() {
        const config::EnvStore never;
        InvitationEmailService service(&never, nullptr, catcherTls());
        QVERIFY_THROWS_EXCEPTION(
            config::NotInitializedError,
            wait(service.sendInvitationEmail("a@b.c", "A", "x@y.z", "member", "S", false)));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, which is enough for sockets and
// timers.
QTEST_GUILESS_MAIN(TstInvitationSmtp)
#include "tst_invitation_smtp.moc"
