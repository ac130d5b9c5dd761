/*
 * Sends a studio invitation notice. It first tries a branded e-mail through the SmtpSender when
 * the environment holds SMTP settings. If SMTP is not configured or fails, and the recipient has
 * no account, it asks the backend for a one-time sign-in link through requestOneTimeLink. Both
 * paths use one deep link built from the normalised recipient, the studio and the inviter's name.
 * Every outcome is logged under a common tag and reported as a bool: delivery errors are caught,
 * while a missing EnvStore makes isSmtpConfigured throw before anything is sent.
 */
#include "invitation_email_service.h"

#include "one_time_link.h"

#include "build_settings.h"
#include "core/config/env_store.h"

#include <nv/backend/supabase_client.h>

#include <QDebug>
#include <QJsonObject>

namespace nv {

namespace {

// Placed after the level in every log line, giving for example "[INFO] [InvitationEmailService]
// Dispatching ...".
const char* kTag = "[InvitationEmailService] ";

void info(const QString& level, const QString& text) {
    qInfo().noquote() << level + QLatin1String(" ") + QLatin1String(kTag) + text;
}
void warn(const QString& level, const QString& text) {
    qWarning().noquote() << level + QLatin1String(" ") + QLatin1String(kTag) + text;
}

} // namespace

InvitationEmailService::InvitationEmailService(const config::EnvStore* env,
                                               std::shared_ptr<backend::SupabaseClient> client,
                                               std::shared_ptr<SmtpSender> smtp, QString defaultSmtpHost)
    : env_(env), client_(std::move(client)), smtp_(std::move(smtp)),
      defaultHost_(defaultSmtpHost.isEmpty() ? QStringLiteral(NV_DEFAULT_SMTP_HOST)
                                             : std::move(defaultSmtpHost)) {
    // A null sender is replaced here, so smtp_ is never null when sendBySmtp uses it.
    if (!smtp_) smtp_ = std::make_shared<CurlSmtpSender>();
}

bool InvitationEmailService::isSmtpConfigured() const {
    if (!env_) throw config::NotInitializedError();
    // Settings are read through env_->get at call time, so values loaded after construction are
    // seen.
    return invitation_mail::isSmtpConfigured([this](const QString& k) { return env_->get(k); });
}

QCoro::Task<bool> InvitationEmailService::sendInvitationEmail(QString inviterEmail, QString inviterName,
                                                              QString recipientEmail, QString role,
                                                              QString studioName, bool userExists) {
    // This runs before any logging or sending, so a configuration that was never loaded fails the
    // whole call instead of falling through to the backend link.
    const bool smtpConfigured = isSmtpConfigured(); // raises when the configuration was never loaded
    // Trimmed and lowercased, so the deep link, the SMTP envelope and the backend request all use
    // the same form of the address.
    const QString recipient = recipientEmail.trimmed().toLower();
    const QString trimmedName = inviterName.trimmed();
    // A blank or whitespace-only inviter name falls back to the inviter's e-mail address.
    const QString name = trimmedName.isEmpty() ? inviterEmail : trimmedName;
    const QString deepLink = invitation_mail::invitationDeepLink(recipient, studioName, name);

    if (smtpConfigured) {
        info(QStringLiteral("[INFO]"), QStringLiteral("Dispatching custom studio invitation via SMTP to: ") +
                                           recipient + QStringLiteral(" (userExists: ") +
                                           (userExists ? QStringLiteral("true") : QStringLiteral("false")) +
                                           u')');
        // The button opens the application through the invitation link itself.
        const invitation_mail::InvitationContent content{name, inviterEmail, studioName, role, deepLink};
        // A false result here, from an SMTP error or an exception, continues to the backend
        // fallback below instead of returning.
        if (co_await sendBySmtp(content, recipient)) {
            info(QStringLiteral("[SUCCESS]"),
                 QStringLiteral("Studio invitation email delivered via SMTP to: ") + recipient);
            co_return true;
        }
        warn(QStringLiteral("[WARN]"), QStringLiteral("SMTP dispatch failed, attempting fallback..."));
    }

    // Only recipients without an account get the sign-in link, because the request also creates
    // the account; an existing user reached here gets false.
    if (!userExists) {
        QJsonObject metadata;
        // These fields become the new account's metadata and carry the studio, the role and the
        // inviter.
        metadata.insert(QStringLiteral("has_invite"), QStringLiteral("true"));
        metadata.insert(QStringLiteral("invited_to_studio"), studioName);
        metadata.insert(QStringLiteral("role"), role);
        metadata.insert(QStringLiteral("invited_by"), inviterEmail);
        metadata.insert(QStringLiteral("invited_by_name"), name);
        co_return co_await sendBackendLink(recipient, metadata, deepLink);
    }

    warn(QStringLiteral("[WARN]"),
         QStringLiteral("Recipient ") + recipient +
             QStringLiteral(" is an existing user and SMTP is not configured in .env."));
    warn(QStringLiteral("[WARN]"),
         QStringLiteral(
             "Please configure SMTP_USER and SMTP_PASS in .env to send custom invitations directly."));
    co_return false;
}

QCoro::Task<bool> InvitationEmailService::sendBySmtp(invitation_mail::InvitationContent content,
                                                     QString recipient) {
    // Settings are resolved again on each send, with defaultHost_ filling in a missing host.
    const auto settings =
        invitation_mail::resolveSmtpSettings([this](const QString& k) { return env_->get(k); }, defaultHost_);
    invitation_mail::MailMessage message;
    message.fromName = settings.fromName;
    message.fromEmail = settings.fromEmail;
    message.to = recipient;
    message.subject = invitation_mail::subject(content);
    message.text = invitation_mail::plainTextBody(content);
    message.html = invitation_mail::htmlBody(content);

    SmtpResult result;
    // An exception from the sender is folded into OtherFailure, so the switch below handles every
    // outcome.
    try {
        result = co_await smtp_->send(settings, message, smtpLimit_);
    } catch (const std::exception& e) {
        result.kind = SmtpResult::Kind::OtherFailure;
        result.error = QString::fromUtf8(e.what());
    }
    switch (result.kind) {
    case SmtpResult::Kind::Sent:
        info(QStringLiteral("[SUCCESS]"), QStringLiteral("SMTP email sent: ") + result.report);
        co_return true;
    case SmtpResult::Kind::SmtpFailure:
        warn(QStringLiteral("[ERROR]"), QStringLiteral("Message not sent: ") + result.error);
        // Each server answer is logged on its own line with its numeric code.
        for (const auto& p : result.problems)
            warn(QStringLiteral("[ERROR]"),
                 QStringLiteral("SMTP Problem: %1 - %2").arg(p.code).arg(p.message));
        co_return false;
    case SmtpResult::Kind::OtherFailure:
        warn(QStringLiteral("[ERROR]"), QStringLiteral("SMTP error: ") + result.error);
        co_return false;
    }
    // Reached only if kind holds a value outside the enum.
    co_return false;
}

QCoro::Task<bool> InvitationEmailService::sendBackendLink(QString recipient, QJsonObject metadata,
                                                          QString deepLink) {
    // Without a client there is no fallback path, so the caller gets false.
    if (!client_) {
        warn(QStringLiteral("[WARN]"),
             QStringLiteral("The backend client is not available for the sign-in link"));
        co_return false;
    }
    try {
        // The final true asks the backend to create the account as well as send the link.
        co_await requestOneTimeLink(*client_, recipient, metadata, deepLink, true);
        info(QStringLiteral("[SUCCESS]"), QStringLiteral("Supabase invite sent to: ") + recipient);
        co_return true;
    } catch (const backend::BackendError& e) {
        // HTTP errors log the status and the message; other backend errors log their full text.
        if (e.kind() == backend::ErrorKind::Http) {
            warn(QStringLiteral("[WARN]"),
                 QStringLiteral("Supabase invite response: %1 - %2").arg(e.status()).arg(e.message()));
        } else {
            warn(QStringLiteral("[ERROR]"),
                 QStringLiteral("Error dispatching Supabase invite: ") + e.toString());
        }
    } catch (const std::exception& e) {
        warn(QStringLiteral("[ERROR]"),
             QStringLiteral("Error dispatching Supabase invite: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace nv
