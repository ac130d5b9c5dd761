/*
 * Turns configuration lookups into SMTP connection settings and renders a studio invitation as a
 * subject, plain text, HTML and a finished multipart MIME message. Configuration values pass
 * through nonEmpty, present and firstOf, which trim them and decide the fallbacks.
 * resolveSmtpSettings derives the TLS mode and port before applying the Gmail override. The
 * content helpers escape HTML and strip control characters from header values. buildMimeMessage
 * then assembles the already rendered subject, text and HTML into CRLF-terminated output. No state
 * is kept between calls; the caller supplies the date, boundary and message id.
 */
#include "invitation_email.h"

#include <QLocale>
#include <QUrl>

namespace nv::invitation_mail {

namespace {

// A key that is absent and a key whose trimmed value is blank both give nullopt, so a blank entry
// falls through to the next fallback.
std::optional<QString> nonEmpty(const ConfigLookup& get, const QString& key) {
    auto v = get(key);
    if (!v) return std::nullopt;
    const QString t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// A key that the file holds, trimmed; an empty value still counts as present.
std::optional<QString> present(const ConfigLookup& get, const QString& key) {
    auto v = get(key);
    if (!v) return std::nullopt;
    return v->trimmed();
}

// The primary key wins only when it has non-blank text. For example, if SMTP_USER holds only
// spaces and GMAIL_USER holds a name, the result is the GMAIL_USER value. When both keys are
// blank, the result is nullopt.
std::optional<QString> firstOf(const ConfigLookup& get, const char* key, const char* fallback) {
    if (auto v = nonEmpty(get, QString::fromLatin1(key))) return v;
    return nonEmpty(get, QString::fromLatin1(fallback));
}

// QUrl::toPercentEncoding leaves letters, digits and -._~ as they are, plus the listed extras.
// Everything else becomes %XX of its UTF-8 bytes; for example, a space becomes %20 and "&" becomes
// %26.
QString encodeComponent(const QString& s) {
    // Like encodeURIComponent: unreserved characters and !*'() stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(s, "!*'()"));
}

// Only code points up to 0x7E count as ASCII here, so DEL and anything above it forces the
// encoded-word form. Controls below 0x20 have already been turned into spaces by headerSafe.
bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0x7e) return false;
    return true;
}

// RFC 2047 encoded word for a header value that is not plain ASCII.
QByteArray headerText(const QString& s) {
    // Control characters are replaced first, so the value cannot break the header line. A plain
    // ASCII subject goes out unchanged; one with a letter such as "ş" is sent as base64 of its
    // UTF-8 bytes inside =?UTF-8?B?…?=.
    const QString safe = headerSafe(s);
    if (isAscii(safe)) return safe.toLatin1();
    return "=?UTF-8?B?" + safe.toUtf8().toBase64() + "?=";
}

// A display name goes out as it is only when it is a plain phrase; anything with
// specials (":", "@", quotes, …) or non-ASCII letters becomes an encoded word.
QByteArray displayName(const QString& s) {
    const QString safe = headerSafe(s);
    // These are the characters, besides letters and digits, that may stand unquoted in a phrase.
    // Period, comma, parentheses, quotes, colon, semicolon, "@", angle brackets and backslash are
    // not listed, so any of them forces encoding.
    static const QString plain = QStringLiteral(" !#$%&'*+-/=?^_`{|}~");
    bool phrase = true;
    for (QChar c : safe)
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || plain.contains(c)))) phrase = false;
    if (phrase) return safe.toLatin1();
    return "=?UTF-8?B?" + safe.toUtf8().toBase64() + "?=";
}

// Splits the base64 text into lines of at most 76 characters, each ended by CRLF, to respect the
// MIME line limit. For example, 100 input bytes give 136 base64 characters, which become lines of
// 76 and 60.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

// Both the login and the password must resolve to non-blank text. A login alone, with both
// password keys blank or absent, reports the server as not configured.
bool isSmtpConfigured(const ConfigLookup& get) {
    return firstOf(get, "SMTP_USER", "GMAIL_USER").has_value() &&
           firstOf(get, "SMTP_PASS", "GMAIL_APP_PASSWORD").has_value();
}

SmtpSettings resolveSmtpSettings(const ConfigLookup& get, const QString& defaultHost) {
    SmtpSettings s;
    s.login = firstOf(get, "SMTP_USER", "GMAIL_USER").value_or(QString());
    s.password = firstOf(get, "SMTP_PASS", "GMAIL_APP_PASSWORD").value_or(QString());
    // SMTP_HOST falls back to defaultHost when it is absent or blank.
    s.host = nonEmpty(get, QStringLiteral("SMTP_HOST")).value_or(defaultHost);
    // "SMTP_PORT=" and "SMTP_SSL=" are present values: the rules for present keys apply
    // (an empty port is not a number, an empty SSL value is not "true").
    s.portText = present(get, QStringLiteral("SMTP_PORT"));
    // This is a case-insensitive substring test, so "gmail" anywhere in the host turns on the
    // Gmail path.
    s.gmail = s.host.toLower().contains(u"gmail");

    // The TLS mode is chosen in this order: an explicit SMTP_SSL, which counts as true only for
    // "true" in any case; then a port written exactly as "465"; then the Gmail host. For example,
    // SMTP_PORT=465 with no SMTP_SSL gives implicit TLS, while SMTP_SSL=false with port 465 does
    // not.
    if (const auto ssl = present(get, QStringLiteral("SMTP_SSL"))) s.implicitTls = ssl->toLower() == u"true";
    else if (s.portText) s.implicitTls = *s.portText == u"465";
    else s.implicitTls = s.gmail;

    // A port that is absent, empty or not an integer falls back according to the TLS mode. For
    // example, "abc" gives 465 with implicit TLS and 587 without it.
    bool ok = false;
    const int parsed = s.portText ? s.portText->toInt(&ok) : 0;
    s.port = ok ? parsed : (s.implicitTls ? 465 : 587);

    // For Gmail, the connection ignores the configured host and uses defaultHost, and the port is
    // forced to 465 or 587 to match the TLS choice. For example, a Gmail host with SMTP_PORT=2525
    // and no SMTP_SSL gives implicitTls false, so the server port is 587 without implicit TLS.
    if (s.gmail) {
        s.serverHost = defaultHost;
        s.serverImplicitTls = s.implicitTls || s.port == 465;
        s.serverPort = s.serverImplicitTls ? 465 : 587;
    } else {
        s.serverHost = s.host;
        s.serverPort = s.port;
        s.serverImplicitTls = s.implicitTls;
    }
    s.fromName = nonEmpty(get, QStringLiteral("SMTP_FROM_NAME")).value_or(QStringLiteral("NortaVale"));
    // The sender address defaults to the login when SMTP_FROM_EMAIL is blank or absent.
    s.fromEmail = nonEmpty(get, QStringLiteral("SMTP_FROM_EMAIL")).value_or(s.login);
    return s;
}

// Each value is percent-encoded separately, so an "&" or "=" inside a studio name stays within its
// own parameter.
QString invitationDeepLink(const QString& recipient, const QString& studioName, const QString& inviterName) {
    return QStringLiteral("nortavale://invite?email=") + encodeComponent(recipient) +
           QStringLiteral("&studio=") + encodeComponent(studioName) + QStringLiteral("&invited_by=") +
           encodeComponent(inviterName);
}

QString escapeHtml(const QString& text) {
    QString s = text;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\'', QStringLiteral("&#39;"));
    return s;
}

// Works on each UTF-16 unit, replacing Other_Control characters (CR, LF, tab, NUL and the like)
// and the Unicode line and paragraph separators with a space. The length stays the same, and no
// value can start a new header line.
QString headerSafe(const QString& text) {
    QString s = text;
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return s;
}

bool isSafeActionAddress(const QString& address) {
    return address.startsWith(QStringLiteral("https://")) ||
           address.startsWith(QStringLiteral("nortavale://"));
}

// The values go in raw here; control-character replacement and header encoding happen later in
// buildMimeMessage.
QString subject(const InvitationContent& c) {
    return QStringLiteral("NortaVale Invitation: ") + c.name + QStringLiteral(" invited you to join \"") +
           c.studioName + u'"';
}

// Values are inserted unescaped, and the action address is written as given, without the
// isSafeActionAddress check that htmlBody applies.
QString plainTextBody(const InvitationContent& c) {
    // The role code is upper-cased once and used for both of its mentions.
    const QString role = c.role.toUpper();
    QString b;
    b += QStringLiteral("NortaVale | Studio Invitation\n\nYou Have Been Invited\n\n");
    b += c.name + QStringLiteral(" has invited you to join \"") + c.studioName + QStringLiteral("\" as ") +
         role + QStringLiteral(" on NortaVale.\n\n");
    b += QStringLiteral("Studio: ") + c.studioName + u'\n';
    b += QStringLiteral("Role: ") + role + u'\n';
    b += QStringLiteral("Invited by: ") + c.name + QStringLiteral(" (") + c.inviterEmail +
         QStringLiteral(")\n\n");
    b += QStringLiteral("Accept Invitation & Join Studio:\n") + c.actionAddress + QStringLiteral("\n\n");
    b += QStringLiteral("If you already have a NortaVale account, sign in and accept from your "
                        "pending invitations.\n\n");
    b += QStringLiteral("If you did not expect this invitation, you can safely ignore this "
                        "email.\n\n");
    b += QStringLiteral("NortaVale • Indie Game Studio Management Platform\n");
    return b;
}

QString htmlBody(const InvitationContent& c) {
    // Every value is escaped before substitution, so markup inside a studio or inviter name shows
    // as text.
    const QString name = escapeHtml(c.name);
    const QString email = escapeHtml(c.inviterEmail);
    const QString studio = escapeHtml(c.studioName);
    const QString role = escapeHtml(c.role.toUpper());
    // An address outside the allowed schemes becomes "#", which leaves the button inert. An
    // allowed address is still escaped, so a quote in it cannot close the href attribute.
    const QString href =
        isSafeActionAddress(c.actionAddress) ? escapeHtml(c.actionAddress) : QStringLiteral("#");

    QString h = QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>NortaVale Invitation</title>
</head>
<body style="margin:0;padding:0;background-color:#0F172A;color:#E2E8F0;font-family:'Inter','Segoe UI',Arial,sans-serif;">
<table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0" style="background-color:#0F172A;padding:32px 12px;">
<tr><td align="center">
<table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0" style="max-width:520px;background-color:#1E293B;border-radius:16px;border:1px solid #334155;overflow:hidden;">
<tr><td style="padding:32px 32px 8px 32px;">
<table role="presentation" cellpadding="0" cellspacing="0" border="0"><tr>
<td style="width:44px;height:44px;background-color:#6366F1;border-radius:12px;text-align:center;vertical-align:middle;color:#FFFFFF;font-size:22px;font-weight:700;">V</td>
<td style="padding-left:12px;font-size:20px;font-weight:700;color:#FFFFFF;">NortaVale</td>
</tr></table>
</td></tr>
<tr><td style="padding:16px 32px 0 32px;">
<span style="display:inline-block;padding:4px 12px;border-radius:999px;background-color:rgba(99,102,241,0.15);color:#818CF8;font-size:11px;font-weight:700;letter-spacing:1px;text-transform:uppercase;">STUDIO INVITATION &bull; %ROLE%</span>
</td></tr>
<tr><td style="padding:16px 32px 0 32px;font-size:24px;font-weight:700;color:#FFFFFF;">You Have Been Invited</td></tr>
<tr><td style="padding:12px 32px 0 32px;font-size:15px;line-height:1.6;color:#CBD5E1;">
<strong style="color:#FFFFFF;">%NAME%</strong> has invited you to join <strong style="color:#FFFFFF;">%STUDIO%</strong> as <strong style="color:#34D399;">%ROLE%</strong> on NortaVale.
</td></tr>
<tr><td style="padding:20px 32px 0 32px;">
<table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0" style="background-color:#0F172A;border-radius:12px;border:1px solid #334155;">
<tr><td style="padding:16px 20px;font-size:14px;line-height:1.8;color:#CBD5E1;">
Studio: <strong style="color:#FFFFFF;">%STUDIO%</strong><br>
Role: <span style="color:#34D399;">%ROLE%</span><br>
Invited by: %NAME% <span style="font-size:12px;color:#94A3B8;">(%EMAIL%)</span>
</td></tr>
</table>
</td></tr>
<tr><td align="center" style="padding:28px 32px 8px 32px;">
<a href="%ACTION%" target="_blank" style="display:inline-block;padding:14px 28px;background-color:#059669;color:#FFFFFF;font-size:15px;font-weight:700;text-decoration:none;border-radius:10px;">Accept Invitation &amp; Join Studio</a>
</td></tr>
<tr><td style="padding:16px 32px 28px 32px;font-size:12px;line-height:1.6;color:#94A3B8;">
Already have a NortaVale account? Sign in and accept from your pending invitations.<br>
If you did not expect this invitation, you can safely ignore this email.
</td></tr>
<tr><td align="center" style="padding:16px 32px;background-color:#0B1120;font-size:12px;color:#64748B;">NortaVale &bull; Indie Game Studio Management Platform</td></tr>
</table>
</td></tr>
</table>
</body>
</html>
)");
    // Substituted in one pass so a value that happens to contain a marker is not expanded.
    QString out;
    // Reserves the template size plus 256 characters so that typical substitutions need no
    // reallocation; longer output still grows as needed.
    out.reserve(h.size() + 256);
    qsizetype i = 0;
    // Each "%" is paired with the next "%", and the text between them is read as a marker name. A
    // known name is replaced, and scanning resumes after the closing "%". For an unknown pair,
    // such as the literal width="100%" in the template, only the first "%" is copied and scanning
    // continues from the next character, so "%%ROLE%" still expands ROLE. Output is never
    // rescanned, so a value containing "%NAME%" stays literal.
    while (i < h.size()) {
        if (h.at(i) == u'%') {
            const qsizetype end = h.indexOf(u'%', i + 1);
            // indexOf returns -1 when there is no closing "%", which fails this test, so the "%"
            // is copied as is.
            if (end > i) {
                const QStringView key = QStringView(h).mid(i + 1, end - i - 1);
                const QString* value = nullptr;
                if (key == u"ROLE") value = &role;
                else if (key == u"NAME") value = &name;
                else if (key == u"STUDIO") value = &studio;
                else if (key == u"EMAIL") value = &email;
                else if (key == u"ACTION") value = &href;
                if (value) {
                    out += *value;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += h.at(i);
        ++i;
    }
    return out;
}

// Writes the headers and then a two-part multipart/alternative body. The caller's boundary and
// message id are inserted verbatim, and the body parts are base64, so only the boundary lines
// carry the delimiter.
QByteArray buildMimeMessage(const MailMessage& m, const QDateTime& date, const QByteArray& boundary,
                            const QByteArray& messageId) {
    QByteArray out;
    // Addresses are made header-safe but never encoded; only the display name and the subject can
    // become encoded words.
    const QByteArray fromAddr = headerSafe(m.fromEmail).toUtf8();
    out += "From: " + displayName(m.fromName) + " <" + fromAddr + ">\r\n";
    out += "To: <" + headerSafe(m.to).toUtf8() + ">\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    // QLocale::c keeps English day and month names whatever the system locale is. Converting to
    // UTC matches the fixed +0000 offset; for example, 15:30 local time at UTC+3 is written as
    // 12:30 +0000.
    out += "Date: " +
           QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
           " +0000\r\n";
    out += "Message-ID: <" + messageId + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    // The plain part comes first, and MIME treats the last alternative as the preferred one, so
    // clients that can show HTML pick the HTML part.
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(m.text.toUtf8());
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(m.html.toUtf8());
    // The closing delimiter ends with "--", which marks the end of the multipart body.
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace nv::invitation_mail
