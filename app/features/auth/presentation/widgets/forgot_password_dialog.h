#pragma once

#include <QDialog>

#include <QCoro/QCoroTask>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nv {

class IconLabel;

class LoginActions;
class SpinnerButton;

// Password recovery in two steps: request a 6-digit code by e-mail, then enter the
// code with a new password (which also signs in).
class ForgotPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ForgotPasswordDialog(LoginActions& actions, const QString& email, QWidget* parent = nullptr);

    int step() const { return step_; }
    bool busy() const { return busy_; }

    // How long the success message stays before the dialog closes.
    static constexpr int kCloseDelayMs = 900;

    // The password was changed; signing in waits for the dialog to close.
    bool recovered() const { return recovered_; }

    void done(int result) override;

public slots:
    void primary();

private:
    QCoro::Task<> run();
    void refresh();
    void setMessage(const QString& text, bool success);
    void signInOnce();

    LoginActions& actions_;
    int step_ = 1;
    bool busy_ = false;
    bool recovered_ = false;
    QString message_;
    bool messageIsSuccess_ = false;

    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QFrame* messageBox_ = nullptr;
    IconLabel* messageIcon_ = nullptr;
    QLabel* messageText_ = nullptr;
    QWidget* emailBox_ = nullptr;
    QLineEdit* email_ = nullptr;
    QWidget* step2Box_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* cancel_ = nullptr;
    SpinnerButton* primary_ = nullptr;
};

} // namespace nv
