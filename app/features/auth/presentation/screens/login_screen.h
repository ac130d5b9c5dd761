/*
 * Declares the login screen widget: a form that switches between sign-in and sign-up modes, can
 * show an invitation box and an error box, and keeps its mode flags, chosen currency and
 * invitation details as plain members next to handles to the widgets it builds. The private build
 * methods split the UI into a brand panel and a form panel. The form panel is assembled from
 * heading, mode tabs, invite box, error box, sign-up fields, credential fields and submit button.
 * Submitting and handling an invite link are coroutines, so the screen can wait on LoginActions
 * without blocking the event loop.
 */
#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace nv {

class DeepLinkNotifier;
class LabeledField;
class OptionComboBox;
class LoginActions;
class SpinnerButton;
class StudioDropdownOptionsNotifier;

// Sign-in, sign-up with a new studio, and joining a studio by invitation (setting
// a password for the invited account, or signing in to an existing one), with
// password recovery by e-mailed code. Consumes the start link once.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // actions and deepLink are kept as references, so both must outlive the screen; options is
    // kept as a plain pointer exactly as passed.
    LoginScreen(LoginActions& actions, DeepLinkNotifier& deepLink, StudioDropdownOptionsNotifier* options,
                QWidget* parent = nullptr);

    bool signUpMode() const { return signUpMode_; }
    bool setPasswordMode() const { return setPasswordMode_; }
    // Both accessors return copies of the optionals; an empty optional means there is no
    // invitation studio or no error to show.
    std::optional<QString> invitationStudio() const { return invitationStudio_; }
    std::optional<QString> errorMessage() const { return errorMessage_; }

    // Runs once after the first frame; public so tests can await it.
    QCoro::Task<> checkInitialDeepLink();

public slots:
    // A public slot, so a button or a test can connect to it directly.
    void showForgotPasswordDialog();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildBrandPanel();
    QWidget* buildFormPanel();
    void buildHeading(QVBoxLayout* col, QWidget* form);
    void buildModeTabs(QVBoxLayout* col, QWidget* form);
    void buildInviteBox(QVBoxLayout* col, QWidget* form);
    void buildErrorBox(QVBoxLayout* col, QWidget* form);
    void buildSignUpFields(QVBoxLayout* col, QWidget* form);
    void buildCredentialFields(QVBoxLayout* col, QWidget* form);
    void buildSubmit(QVBoxLayout* col, QWidget* form);
    LabeledField* makeField(const QString& objectName, const QString& label, const QString& hint,
                            QVBoxLayout* into);
    void clearFieldErrors();
    void refresh();
    void refreshCurrencies();
    void setMode(bool signUp);
    void clearError();
    void showError(const QString& text);
    bool validate();
    QCoro::Task<> submit();
    QCoro::Task<> handleInviteDeepLink(QString email, QString invitedBy, QString studio);

    LoginActions& actions_;
    DeepLinkNotifier& deepLink_;
    StudioDropdownOptionsNotifier* options_;

    bool signUpMode_ = false;
    bool setPasswordMode_ = false;
    // Starts as "USD" until another currency is chosen.
    QString currencyCode_ = QStringLiteral("USD");
    std::optional<QString> errorMessage_;
    // The three invitation values are separate optionals, so each may be present or absent on its
    // own.
    std::optional<QString> invitationStudio_;
    std::optional<QString> invitationEmail_;
    std::optional<QString> invitedBy_;

    // Handles to the screen's child widgets, each nullptr until it is assigned.
    QWidget* brand_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* signInTab_ = nullptr;
    QPushButton* signUpTab_ = nullptr;
    QFrame* inviteBox_ = nullptr;
    QLabel* inviteTitle_ = nullptr;
    QLabel* inviteText_ = nullptr;
    QFrame* errorBox_ = nullptr;
    QLabel* errorText_ = nullptr;
    LabeledField* name_ = nullptr;
    LabeledField* studio_ = nullptr;
    LabeledField* email_ = nullptr;
    LabeledField* password_ = nullptr;
    LabeledField* repeat_ = nullptr;
    QWidget* currencyBox_ = nullptr;
    OptionComboBox* currency_ = nullptr;
    QFrame* invitedStudioBox_ = nullptr;
    QLabel* invitedStudioName_ = nullptr;
    QWidget* emailLock_ = nullptr;
    QPushButton* forgot_ = nullptr;
    SpinnerButton* submit_ = nullptr;
};

} // namespace nv
