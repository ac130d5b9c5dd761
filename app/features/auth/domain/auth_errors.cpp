/*
 * Maps any exception from the login flows to one fixed Turkish message. Checks run in a set order:
 * the invite-verification error, mail-sending failures recognised by text, backend authentication
 * errors by code or message, network errors, then a generic text. The exception_ptr overload
 * rethrows the error to reach the same function.
 */
#include "auth_errors.h"

#include <nv/backend/error.h>

#include <QDebug>

namespace nv {

// The same text serves as the exception's what() and as the message shown, so the user sees
// exactly what the thrown error carries.
const QString InviteVerificationSentError::kText =
    QStringLiteral("Güvenliğiniz için e-posta adresinize bir doğrulama bağlantısı gönderdik. Şifrenizi "
                   "belirlemek için bu bağlantıyı açın.");

InviteVerificationSentError::InviteVerificationSentError() : std::runtime_error(kText.toStdString()) {}

QString friendlyAuthErrorMessage(const std::exception* error) {
    if (!error) return QStringLiteral("Beklenmedik bir hata oluştu. Lütfen tekrar deneyin.");
    const QString raw = QString::fromUtf8(error->what());
    // Logged before any mapping, so the raw text survives even when a friendly message replaces
    // it.
    qDebug().noquote() << QStringLiteral("Auth Error Log: ") + raw;
    const QString text = raw.toLower();

    // Checked after the log line, so this expected outcome is logged too.
    if (dynamic_cast<const InviteVerificationSentError*>(error)) return InviteVerificationSentError::kText;

    // Matched on the lower-cased text of any exception, not only backend ones, and ahead of the
    // code checks below.
    if (text.contains(u"error sending") || text.contains(u"unexpected_failure") ||
        text.contains(u"recovery email"))
        return QStringLiteral("Kurtarma e-postası gönderilemedi. Lütfen e-posta adresinizi kontrol "
                              "edin veya birazdan tekrar deneyin.");

    const auto* backendError = dynamic_cast<const backend::BackendError*>(error);
    if (backendError && backendError->isAuthError()) {
        const QString code = backendError->code().toLower();
        const QString message = backendError->message().toLower();
        if (code == u"invalid_credentials" || message.contains(u"invalid login credentials"))
            return QStringLiteral("E-posta adresi veya şifre hatalı.");
        if (code == u"user_already_exists" || message.contains(u"already registered"))
            return QStringLiteral("Bu e-posta adresiyle kayıtlı bir hesap zaten mevcut. Lütfen giriş yapın.");
        // Any authentication message containing "password" that the two checks above did not match
        // yields the password-requirements text.
        if (code == u"weak_password" || message.contains(u"password"))
            return QStringLiteral("Şifreniz güvenlik gereksinimlerini karşılamıyor. En az 8 karakter "
                                  "içermelidir.");
        if (code == u"over_email_send_rate_limit" || message.contains(u"rate limit"))
            return QStringLiteral("Çok fazla deneme yapıldı. Lütfen birkaç dakika sonra tekrar deneyin.");
        if (code == u"otp_expired" || message.contains(u"expired") || message.contains(u"invalid otp"))
            return QStringLiteral("Doğrulama kodu geçersiz veya süresi dolmuş. Lütfen yeni bir kod talep "
                                  "edin.");
    }

    // Network failures are recognised by the backend error's kind, or by the text of any
    // exception.
    if ((backendError && backendError->isNetworkError()) || text.contains(u"failed host lookup") ||
        text.contains(u"network"))
        return QStringLiteral("İnternet bağlantısı kurulamadı. Lütfen ağ bağlantınızı kontrol edin.");

    return QStringLiteral("İşlem tamamlanamadı. Lütfen bilgilerinizi kontrol edip tekrar deneyin.");
}

QString friendlyAuthErrorMessage(const std::exception_ptr& error) {
    // An empty pointer goes to the null overload, which returns the unexpected-error text without
    // logging.
    if (!error) return friendlyAuthErrorMessage(static_cast<const std::exception*>(nullptr));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return friendlyAuthErrorMessage(&e);
    } catch (...) {
        // Non-standard exceptions are wrapped so they are logged the same way. "Unknown error"
        // matches no rule and ends on the generic message.
        const std::runtime_error unknown("Unknown error");
        return friendlyAuthErrorMessage(&unknown);
    }
}

} // namespace nv
