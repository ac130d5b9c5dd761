#pragma once

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nv {

class SpinnerButton;

// The frame every form dialog shares: a header (icon badge, title, optional subtitle,
// close button), a failure box, a scrolling body and a footer with "Vazgeç" and the primary button.
//
// Submitting (the primary button, or Enter outside a multi-line field) runs the
// validator; when it passes, the primary button shows a spinner and the dialog runs the
// submit function. On true the dialog closes (and shows its success notice on the
// window behind it); on false it stays open with the failure shown in it. Escape closes.
//
//   auto* d = new FormDialog(QStringLiteral("Yeni Gelir"), QStringLiteral("trending_up"), this);
//   d->body()->addWidget(amountField);
//   d->setPrimaryText(QStringLiteral("Kaydet"));
//   d->setValidator([=] { return validate(); });
//   d->setSubmit([=]() -> QCoro::Task<bool> { co_return co_await actions.createRevenue(r); });
//   d->setFailureText(...); d->setSuccessNotice(...);
//   d->open();
class FormDialog : public QDialog {
    Q_OBJECT
public:
    using Validator = std::function<bool()>;
    using Submit = std::function<QCoro::Task<bool>()>;

    FormDialog(const QString& title, const QString& icon, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }
    QLabel* titleLabel() const { return title_; }
    SpinnerButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }

    void setTitle(const QString& title);
    // A line of explanation under the title.
    void setSubtitle(const QString& text);
    void setPrimaryText(const QString& text);
    void setCancelText(const QString& text);
    // "danger" for destructive actions, "success" for green ones; empty for the accent.
    void setPrimaryVariant(const QString& variant);
    // The badge's tone: "accent" (default), "danger", "success", "warning".
    void setIconTone(const char* tone);

    void setValidator(Validator validator) { validator_ = std::move(validator); }
    void setSubmit(Submit submit) { submit_ = std::move(submit); }
    // Shown in the dialog when the submit function answers false without showing a
    // failure itself.
    void setFailureText(const QString& text) { failureText_ = text; }
    // A green notice on the window behind after a successful submit.
    void setSuccessNotice(const QString& text) { successNotice_ = text; }

    void showFailure(const QString& text);
    void clearFailure() { showFailure({}); }
    QString failure() const { return failure_; }

    bool isBusy() const { return busy_; }
    // Runs validation and the submit function (what the primary button and Enter do).
    QCoro::Task<bool> submit();

signals:
    void succeeded();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The dialog's own validation, run before the validator function; default true.
    virtual bool validate() { return true; }
    void setBusy(bool busy);

private:
    void buildHeader(QVBoxLayout* column, const QString& title, const QString& icon);
    void buildFailureBox(QVBoxLayout* column);
    void buildBody(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);

    QHBoxLayout* head_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QFrame* badge_ = nullptr;
    QString icon_;
    QPushButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QFrame* failureBox_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    SpinnerButton* primary_ = nullptr;
    Validator validator_;
    Submit submit_;
    QString failureText_ = QStringLiteral("İşlem tamamlanamadı. Lütfen tekrar deneyin.");
    QString successNotice_;
    QString failure_;
    QPointer<QWidget> noticeHost_;
    bool busy_ = false;
};

// A question before an action: an icon, a title, a message, "Vazgeç" and the confirm
// button (red for a destructive action). With an action, the confirm button shows a
// spinner while it runs and a failure stays in the dialog.
class ConfirmDialog : public FormDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString message;
        QString confirmText;
        QString icon = QStringLiteral("help_outline");
        bool destructive = false;
        QString cancelText = QStringLiteral("Vazgeç");
    };

    ConfirmDialog(const Options& options, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    // The action run on confirm; without one, confirming only closes the dialog.
    void setAction(Submit action) { setSubmit(std::move(action)); }

private:
    QLabel* message_;
};

} // namespace nv
