#pragma once

#include "features/workspace/domain/invitation_email.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace nv {

// What one SMTP attempt ended with.
struct SmtpResult {
    enum class Kind {
        Sent,
        SmtpFailure,  // the server answered with an error (login refused, recipient refused, …)
        OtherFailure, // connection, TLS, time limit, bad address
    };
    struct Problem {
        int code = 0;
        QString message;
    };
    Kind kind = Kind::OtherFailure;
    QString report;          // Sent: what the server confirmed
    QString error;           // failures: the error text (never holds the password)
    QList<Problem> problems; // SmtpFailure: the server's answers
};

// Hands one message to an SMTP server, within a time limit, without blocking the caller's thread.
class SmtpSender {
public:
    virtual ~SmtpSender() = default;
    virtual QCoro::Task<SmtpResult> send(invitation_mail::SmtpSettings settings,
                                         invitation_mail::MailMessage message,
                                         std::chrono::milliseconds limit) = 0;
};

// libcurl on a worker thread: TLS from the start (smtps) or STARTTLS required before the
// login, certificates always checked.
class CurlSmtpSender final : public SmtpSender {
public:
    // caFile: extra trust anchors (PEM), for a server with its own certificate.
    explicit CurlSmtpSender(QString caFile = {});
    QCoro::Task<SmtpResult> send(invitation_mail::SmtpSettings settings, invitation_mail::MailMessage message,
                                 std::chrono::milliseconds limit) override;

    // The text of a time-out, e.g. "SMTP connection timed out after 15 seconds".
    static QString timeoutMessage(std::chrono::milliseconds limit);

private:
    QString caFile_;
};

} // namespace nv
