#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace nv::invitation_mail {

// Reads one configuration key: its value trimmed, or nullopt when the key is absent.
using ConfigLookup = std::function<std::optional<QString>(const QString& key)>;

// How the SMTP server is reached, from the configuration keys.
struct SmtpSettings {
    QString login;
    QString password;
    QString host;                    // SMTP_HOST or the default host
    std::optional<QString> portText; // SMTP_PORT as written
    bool implicitTls = false;        // TLS from the start, before the Gmail rule
    int port = 587;
    bool gmail = false; // the host names the Gmail service
    // Where the connection really goes (the Gmail rule applied).
    QString serverHost;
    int serverPort = 587;
    bool serverImplicitTls = false;
    QString fromName = QStringLiteral("NortaVale");
    QString fromEmail;
};

// Login and password (after their fallback keys) are both present and non-empty.
bool isSmtpConfigured(const ConfigLookup& get);
// `defaultHost` is the build's default SMTP host, which is also the Gmail server.
SmtpSettings resolveSmtpSettings(const ConfigLookup& get, const QString& defaultHost);

// "nortavale://invite?email=…&studio=…&invited_by=…", each value percent-encoded.
QString invitationDeepLink(const QString& recipient, const QString& studioName, const QString& inviterName);

// "&", "<", ">", '"' and "'" as entities ("&" first so the others stay intact).
QString escapeHtml(const QString& text);
// Control characters (CR, LF, …) replaced by spaces, for values placed in mail headers.
QString headerSafe(const QString& text);
// Only links into the product or over HTTPS are placed in the e-mail's button.
bool isSafeActionAddress(const QString& address);

// What the invitation says. `name` is the inviter's name, `role` the role code.
struct InvitationContent {
    QString name;
    QString inviterEmail;
    QString studioName;
    QString role;
    QString actionAddress;
};
QString subject(const InvitationContent& c);
QString plainTextBody(const InvitationContent& c);
QString htmlBody(const InvitationContent& c);

// One message with a plain-text and an HTML alternative, ready for the SMTP DATA phase
// (CRLF line ends, UTF-8 bodies in base64, non-ASCII headers as encoded words).
struct MailMessage {
    QString fromName;
    QString fromEmail;
    QString to;
    QString subject;
    QString text;
    QString html;
};
QByteArray buildMimeMessage(const MailMessage& m, const QDateTime& date, const QByteArray& boundary,
                            const QByteArray& messageId);

} // namespace nv::invitation_mail
