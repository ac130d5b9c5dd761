/*
 * Implements a two-step password recovery dialog: in step 1 the user enters an e-mail address and
 * a code is requested through LoginActions, and in step 2 the six-digit code and a new password
 * are sent for verification. All display depends on step_, busy_, message_ and messageIsSuccess_;
 * every change goes through setMessage() or refresh(), which redraws the whole dialog from those
 * fields. After a successful reset recovered_ is set and a timer closes the dialog. The done()
 * override then calls signInAfterRecovery exactly once, however the dialog ends up closed.
 */
#include "forgot_password_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"
#include "core/widgets/text_input.h"
#include "features/auth/presentation/screens/login_actions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

namespace {
// Tags the label with a "textStyle" property so the stylesheet can style it as a field label.
QLabel* fieldLabel(const QString& t, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setProperty("textStyle", "label");
    return l;
}
} // namespace

// The email field is prefilled from the caller, and the closing refresh() sets every text and
// visibility that depends on the step.
ForgotPasswordDialog::ForgotPasswordDialog(LoginActions& actions, const QString& email, QWidget* parent)
    : QDialog(parent), actions_(actions) {
    setObjectName(QStringLiteral("forgotPasswordDialog"));
    setWindowTitle(QStringLiteral("Şifre Sıfırlama"));
    auto* col = makeDialogColumn(this);
    title_ = addDialogHeader(col, this, QStringLiteral("lock_reset"), QStringLiteral("Şifre Sıfırlama"),
                             QStringLiteral("recoveryTitle"));

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("recoveryText"));
    text_->setWordWrap(true);
    text_->setProperty("tone", "secondary");
    col->addWidget(text_);

    // The message box is hidden while message_ is empty; refresh() switches its icon, colour and
    // role between success and danger.
    messageBox_ = new QFrame(this);
    messageBox_->setObjectName(QStringLiteral("recoveryMessage"));
    auto* mb = new QHBoxLayout(messageBox_);
    mb->setContentsMargins(12, 10, 12, 10);
    messageIcon_ =
        new IconLabel(QStringLiteral("error_outline"), colors::color(colors::danger), 20, messageBox_);
    messageText_ = new QLabel(messageBox_);
    messageText_->setObjectName(QStringLiteral("recoveryMessageText"));
    messageText_->setWordWrap(true);
    mb->addWidget(messageIcon_, 0, Qt::AlignTop);
    mb->addWidget(messageText_, 1);
    col->addWidget(messageBox_);

    emailBox_ = new QWidget(this);
    auto* eb = new QVBoxLayout(emailBox_);
    eb->setContentsMargins(0, 0, 0, 0);
    eb->setSpacing(6);
    eb->addWidget(fieldLabel(QStringLiteral("E-posta Adresi"), emailBox_));
    email_ = new QLineEdit(email, emailBox_);
    email_->setObjectName(QStringLiteral("recoveryEmail"));
    email_->setPlaceholderText(QStringLiteral("ornek@studyo.com"));
    eb->addWidget(email_);
    col->addWidget(emailBox_);

    step2Box_ = new QWidget(this);
    auto* s2 = new QVBoxLayout(step2Box_);
    s2->setContentsMargins(0, 0, 0, 0);
    s2->setSpacing(6);
    s2->addWidget(fieldLabel(QStringLiteral("6 Haneli Doğrulama Kodu"), step2Box_));
    code_ = new QLineEdit(step2Box_);
    code_->setObjectName(QStringLiteral("recoveryCode"));
    code_->setPlaceholderText(QStringLiteral("123456"));
    code_->setMaxLength(6);
    // The pattern allows zero to six digits so partial input can be typed; "12a" is rejected,
    // "1234" is accepted here, and run() enforces the exact length.
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    s2->addWidget(code_);
    s2->addSpacing(6);
    s2->addWidget(fieldLabel(QStringLiteral("Yeni Şifre"), step2Box_));
    password_ = new QLineEdit(step2Box_);
    password_->setObjectName(QStringLiteral("recoveryPassword"));
    password_->setPlaceholderText(QStringLiteral("••••••••"));
    addPasswordToggle(password_);
    s2->addWidget(password_);
    col->addWidget(step2Box_);

    col->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel_->setObjectName(QStringLiteral("recoveryCancel"));
    cancel_->setProperty("variant", "text");
    // Rejecting goes through done(), so cancelling after a successful reset still triggers the
    // sign-in.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    primary_ = new SpinnerButton(QString(), this);
    primary_->setObjectName(QStringLiteral("recoveryPrimary"));
    primary_->setDefault(true);
    primary_->setMinimumWidth(160);
    // primary() starts the run() coroutine without awaiting it; run() guards itself against
    // re-entry.
    connect(primary_, &QPushButton::clicked, this, &ForgotPasswordDialog::primary);
    buttons->addWidget(cancel_);
    buttons->addWidget(primary_);
    col->addLayout(buttons);
    refresh();
}

void ForgotPasswordDialog::setMessage(const QString& t, bool success) {
    message_ = t;
    messageIsSuccess_ = success;
    refresh();
}

void ForgotPasswordDialog::refresh() {
    // Only step_ == 2 shows the code step; any other value shows the email step.
    const bool two = step_ == 2;
    title_->setText(two ? QStringLiteral("Doğrulama Kodunu Girin") : QStringLiteral("Şifre Sıfırlama"));
    text_->setText(
        two ? email_->text().trimmed() + QStringLiteral(" adresine 6 haneli bir doğrulama kodu gönderildi. "
                                                        "Yeni şifrenizle birlikte aşağıya girin.")
            : QStringLiteral(
                  "Kayıtlı e-posta adresinizi girin. Size 6 haneli bir doğrulama kodu göndereceğiz."));
    emailBox_->setVisible(!two);
    step2Box_->setVisible(two);
    primary_->setText(two ? QStringLiteral("Şifreyi Güncelle ve Giriş Yap") : QStringLiteral("Kodu Gönder"));
    messageBox_->setVisible(!message_.isEmpty());
    messageBox_->setProperty("success", messageIsSuccess_);
    AppTheme::setRole(messageBox_, "callout", messageIsSuccess_ ? "success" : "danger");
    messageIcon_->setIcon(messageIsSuccess_ ? QStringLiteral("check_circle")
                                            : QStringLiteral("error_outline"));
    messageIcon_->setColor(colors::color(messageIsSuccess_ ? colors::success : colors::danger));
    messageText_->setText(message_);
    cancel_->setEnabled(!busy_);
    primary_->setBusy(busy_);
    // The email and step-2 boxes and the message box change the dialog's height, so it is resized
    // after each redraw.
    adjustSize();
}

void ForgotPasswordDialog::primary() { run(); }

void ForgotPasswordDialog::done(int result) {
    // Whether the dialog ends through accept(), reject() or Escape, signInOnce() runs after the
    // base class has closed it.
    QDialog::done(result);
    signInOnce();
}

void ForgotPasswordDialog::signInOnce() {
    // std::exchange clears the flag and returns its old value, so a second call (for example from
    // the timer after done()) does nothing, and sign-in happens only after a successful reset.
    if (!std::exchange(recovered_, false)) return;
    actions_.signInAfterRecovery();
}

QCoro::Task<> ForgotPasswordDialog::run() {
    // Ignores clicks while a request is in flight and after success.
    if (busy_ || recovered_) co_return;
    // If the dialog is deleted during a co_await, the QPointer becomes null, and the checks after
    // each await return without touching members.
    QPointer<ForgotPasswordDialog> self(this);
    const QString email = email_->text().trimmed();
    // Only a minimal check: "a@" passes and "abc" fails.
    if (email.isEmpty() || !email.contains(u'@')) {
        setMessage(QStringLiteral("Lütfen geçerli bir e-posta adresi girin."), false);
        co_return;
    }
    if (step_ == 1) {
        busy_ = true;
        setMessage({}, false);
        const auto r = co_await actions_.sendPasswordResetOtp(email);
        // busy_ is cleared only after confirming the dialog still exists.
        if (!self) co_return;
        busy_ = false;
        if (r.ok) {
            step_ = 2;
            setMessage(QStringLiteral("6 haneli doğrulama kodu e-posta adresinize gönderildi!"), true);
            code_->setFocus();
        } else {
            setMessage(r.error, false);
        }
        co_return;
    }
    const QString code = code_->text().trimmed();
    // The validator lets fewer digits through, so "1234" ends here with the incomplete-code
    // message.
    if (code.size() != 6) {
        setMessage(QStringLiteral("Lütfen 6 haneli kodu eksiksiz girin."), false);
        co_return;
    }
    // The untrimmed text is counted: seven characters are rejected, eight are accepted.
    if (password_->text().size() < 8) {
        setMessage(QStringLiteral("Yeni şifreniz en az 8 karakter olmalıdır."), false);
        co_return;
    }
    busy_ = true;
    setMessage({}, false);
    const auto r = co_await actions_.verifyRecoveryOtpAndSetNewPassword(email, password_->text(), code);
    if (!self) co_return;
    busy_ = false;
    if (r.ok) {
        // The outcome is seen first; signing in (which replaces the login screen) follows
        // when the dialog closes.
        recovered_ = true;
        setMessage(QStringLiteral("Şifreniz başarıyla güncellendi! Giriş yapılıyor..."), true);
        // Disabling the button and setting recovered_ both block a second submission while the
        // success message is shown.
        primary_->setEnabled(false);
        // The timer is tied to this, so it never fires after the dialog is destroyed. If the
        // dialog is still visible, accept() reaches done() and signs in. Otherwise signInOnce()
        // runs directly, and does nothing if done() has already consumed the flag.
        QTimer::singleShot(kCloseDelayMs, this, [this] {
            if (isVisible()) accept();
            else signInOnce();
        });
    } else {
        setMessage(r.error, false);
    }
}

} // namespace nv
