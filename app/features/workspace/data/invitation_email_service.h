#pragma once

#include "smtp_sender.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace nv::config {
class EnvStore;
}
namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Tells an invited person about an invitation: the branded e-mail over the configured
// SMTP account, else (for addresses without an account) the backend's one-time sign-in
// link. Delivery problems are logged and answered with false; only a configuration that
// was never loaded raises (config::NotInitializedError).
class InvitationEmailService {
public:
    static constexpr std::chrono::milliseconds kSmtpTimeLimit{15000};

    // `client` may be null (no backend fallback); `smtp` null means libcurl.
    InvitationEmailService(const config::EnvStore* env, std::shared_ptr<backend::SupabaseClient> client,
                           std::shared_ptr<SmtpSender> smtp = nullptr, QString defaultSmtpHost = QString());

    // For tests: a shorter wait for the SMTP server.
    void setSmtpTimeLimit(std::chrono::milliseconds limit) { smtpLimit_ = limit; }

    bool isSmtpConfigured() const;

    // True when a message was handed over for delivery.
    QCoro::Task<bool> sendInvitationEmail(QString inviterEmail, QString inviterName, QString recipientEmail,
                                          QString role, QString studioName, bool userExists);

private:
    QCoro::Task<bool> sendBySmtp(invitation_mail::InvitationContent content, QString recipient);
    QCoro::Task<bool> sendBackendLink(QString recipient, QJsonObject metadata, QString deepLink);

    const config::EnvStore* env_;
    std::shared_ptr<backend::SupabaseClient> client_;
    std::shared_ptr<SmtpSender> smtp_;
    QString defaultHost_;
    std::chrono::milliseconds smtpLimit_ = kSmtpTimeLimit;
};

} // namespace nv
