/*
 * FormDialog lays out a modal dialog as one zero-margin column: the header, a hidden failure box,
 * a scrolling body and the footer, in that order. Callers and subclasses fill body(); submit(),
 * reached from the primary button or Enter, runs validate(), the optional validator and the
 * optional asynchronous submit function, while setBusy locks the controls. A failure is shown in
 * the failure box; success accepts the dialog, emits succeeded and can post a notice on
 * noticeHost_, the parent given at construction. ConfirmDialog reuses this frame with a single
 * message label as its body.
 */
#include "form_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace nv {

namespace {

// Lets the scroll area grow with its content up to a share of the screen, so short
// forms need no scrolling and long ones stay on screen.
class BodyFitter : public QObject {
public:
    // Parented to the scroll area, so the fitter lives as long as the scroll area does; it watches
    // the content widget.
    BodyFitter(QScrollArea* scroll, QWidget* content) : QObject(scroll), scroll_(scroll), content_(content) {
        content->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // Answering false lets every event continue to the content widget.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) fit();
        return false;
    }
    void fit() {
        const QScreen* s = scroll_->screen();
        // The cap is 70% of the screen's available height, or 640 with no screen; e.g. 1080 gives
        // 756, so a 500-high form shows whole and a 900-high one scrolls past 756.
        const int cap = s ? s->availableGeometry().height() * 7 / 10 : 640;
        scroll_->setMinimumHeight(qMin(content_->sizeHint().height(), cap));
    }

private:
    QScrollArea* scroll_;
    QWidget* content_;
};

} // namespace

FormDialog::FormDialog(const QString& title, const QString& icon, QWidget* parent)
    : QDialog(parent), icon_(icon), noticeHost_(parent) {
    setModal(true);
    setWindowTitle(title);
    setProperty("dialog", true);
    setMinimumWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column, title, icon);

    buildFailureBox(column);
    buildBody(column);
    buildFooter(column);
}

void FormDialog::buildHeader(QVBoxLayout* column, const QString& title, const QString& icon) {
    auto* head = new QHBoxLayout;
    head_ = head;
    head->setContentsMargins(28, 24, 18, 16);
    head->setSpacing(12);
    // With no icon there is no badge, and badge_ stays null, so setIconTone does nothing.
    if (!icon.isEmpty()) {
        badge_ = makeIconBadge(icon, "accent", this);
        head->addWidget(badge_, 0, Qt::AlignTop);
    }
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("formDialogTitle"));
    title_->setProperty("textStyle", "title");
    title_->setWordWrap(true);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("formDialogSubtitle"));
    subtitle_->setProperty("tone", "secondary");
    subtitle_->setWordWrap(true);
    subtitle_->hide();
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    head->addLayout(titles, 1);
    close_ = new QPushButton(QStringLiteral("close"), this);
    close_->setObjectName(QStringLiteral("formDialogClose"));
    close_->setProperty("variant", "ghost");
    close_->setToolTip(QStringLiteral("Kapat"));
    close_->setAccessibleName(QStringLiteral("Kapat"));
    // With autoDefault off, no button becomes QDialog's default on focus; keyPressEvent below
    // decides what Enter does.
    close_->setAutoDefault(false);
    close_->setFocusPolicy(Qt::NoFocus); // Escape closes; focus starts in the form
    close_->setFixedSize(34, 34);
    close_->setCursor(Qt::PointingHandCursor);
    // The close button and Vazgeç both reject the dialog.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    head->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(head);
}

void FormDialog::buildFailureBox(QVBoxLayout* column) {
    failureBox_ = new QFrame(this);
    failureBox_->setObjectName(QStringLiteral("formDialogFailure"));
    failureBox_->setProperty("callout", "danger");
    auto* fb = new QHBoxLayout(failureBox_);
    fb->setContentsMargins(12, 10, 12, 10);
    fb->setSpacing(10);
    fb->addWidget(
        makeIconLabel(QStringLiteral("error_outline"), colors::color(colors::danger), 20, failureBox_), 0,
        Qt::AlignTop);
    failureLabel_ = new QLabel(failureBox_);
    failureLabel_->setObjectName(QStringLiteral("formDialogFailureText"));
    failureLabel_->setWordWrap(true);
    // Selectable so the user can copy the failure text.
    failureLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fb->addWidget(failureLabel_, 1);
    failureBox_->hide();
    auto* failureRow = new QHBoxLayout;
    // The 28 px side margins line the failure box up with the body and footer.
    failureRow->setContentsMargins(28, 0, 28, 8);
    failureRow->addWidget(failureBox_);
    column->addLayout(failureRow);
}

void FormDialog::buildBody(QVBoxLayout* column) {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("formDialogBody"));
    // The content follows the viewport's width, so with the horizontal bar off, only vertical
    // scrolling remains.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("formDialogContent"));
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(28, 4, 28, 8);
    body_->setSpacing(16);
    body_->setAlignment(Qt::AlignTop); // spare height stays below the fields
    scroll_->setWidget(content);
    new BodyFitter(scroll_, content);
    // Stretch 1 gives the body any spare dialog height.
    column->addWidget(scroll_, 1);
}

void FormDialog::buildFooter(QVBoxLayout* column) {
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 16, 28, 22);
    footer->setSpacing(8);
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel_->setObjectName(QStringLiteral("formDialogCancel"));
    cancel_->setProperty("variant", "text");
    cancel_->setAutoDefault(false);
    cancel_->setCursor(Qt::PointingHandCursor);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    primary_ = new SpinnerButton(QStringLiteral("Kaydet"), this);
    primary_->setObjectName(QStringLiteral("formDialogPrimary"));
    primary_->setAutoDefault(false);
    primary_->setMinimumWidth(140);
    // The task's answer is dropped here; submit() shows its own outcome.
    connect(primary_, &QPushButton::clicked, this, [this] { submit(); });
    footer->addWidget(cancel_);
    footer->addWidget(primary_);
    column->addLayout(footer);
}

void FormDialog::setTitle(const QString& title) {
    title_->setText(title);
    setWindowTitle(title);
}

void FormDialog::setSubtitle(const QString& text) {
    subtitle_->setText(text);
    subtitle_->setVisible(!text.isEmpty());
}

void FormDialog::setPrimaryText(const QString& text) { primary_->setText(text); }
void FormDialog::setCancelText(const QString& text) { cancel_->setText(text); }

void FormDialog::setPrimaryVariant(const QString& variant) {
    // An empty variant clears the property with a null QVariant rather than setting an empty
    // string.
    AppTheme::setRole(primary_, "variant", variant.isEmpty() ? QVariant() : QVariant(variant));
}

void FormDialog::setIconTone(const char* tone) {
    if (!badge_) return;
    // The badge is built anew in the new tone from the stored icon_; replaceWidget keeps its place
    // in the header row.
    auto* fresh = makeIconBadge(icon_, tone, this);
    head_->replaceWidget(badge_, fresh);
    delete badge_;
    badge_ = fresh;
}

void FormDialog::showFailure(const QString& text) {
    // failure_ lets submit() tell whether the submit function already showed a failure.
    failure_ = text;
    failureLabel_->setText(text);
    failureBox_->setVisible(!text.isEmpty());
}

void FormDialog::setBusy(bool busy) {
    busy_ = busy;
    primary_->setBusy(busy);
    cancel_->setEnabled(!busy);
    close_->setEnabled(!busy);
    // Disabling the content widget locks every field while a submit runs.
    scroll_->widget()->setEnabled(!busy);
}

QCoro::Task<bool> FormDialog::submit() {
    // A second Enter or click during a running submit answers false at once.
    if (busy_) co_return false;
    // Clearing first means any failure present after the run was set during this attempt.
    clearFailure();
    // validate() runs before the validator; if either fails, nothing goes busy and the dialog
    // stays open.
    if (!validate() || (validator_ && !validator_())) co_return false;
    // Without a submit function, passing validation is enough to close.
    if (!submit_) {
        accept();
        emit succeeded();
        co_return true;
    }
    // Tracks whether the dialog is destroyed while the submit function is awaited.
    QPointer<FormDialog> self(this);
    setBusy(true);
    const Submit run = submit_; // the dialog may be gone when the call returns
    bool ok = false;
    try {
        ok = co_await run();
    } catch (const std::exception& e) {
        ok = false;
        // The exception's message fills failure_, so the generic failureText_ below does not
        // replace it.
        if (self) showFailure(QString::fromUtf8(e.what()));
    }
    // Closed meanwhile: the outcome is no longer this dialog's to show.
    if (!self || !isVisible()) co_return ok;
    // Busy is cleared only while the dialog is still there and visible.
    setBusy(false);
    if (!ok) {
        // The generic text is shown only when neither the submit function nor an exception set a
        // failure.
        if (failure_.isEmpty()) showFailure(failureText_);
        co_return false;
    }
    // Copied to locals so showing the notice does not read the dialog after accept() and the
    // succeeded handlers.
    const QPointer<QWidget> host = noticeHost_;
    const QString notice = successNotice_;
    accept();
    emit succeeded();
    if (host && !notice.isEmpty()) showNotice(host, notice, NoticeKind::Success);
    co_return true;
}

void FormDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        QWidget* focus = QApplication::focusWidget();
        // Multi-line editors keep Enter for new lines.
        const bool multiLine = qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
        // Only plain Enter counts; the keypad modifier is allowed so the numpad key works, while
        // Shift, Ctrl or Alt with Enter go to QDialog.
        if (!multiLine && !(e->modifiers() & ~Qt::KeypadModifier)) {
            // A focused button other than the primary one (Vazgeç, a link) acts on Enter itself.
            auto* button = qobject_cast<QPushButton*>(focus);
            // A focused primary button, or any focused widget that is not a button, submits
            // through the line below.
            if (button && button != primary_) button->click();
            else submit();
            return;
        }
    }
    QDialog::keyPressEvent(e); // Escape rejects
}

ConfirmDialog::ConfirmDialog(const Options& options, QWidget* parent)
    : FormDialog(options.title, options.icon, parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    // Bounded to 420–520 px, replacing FormDialog's 460 minimum.
    setMinimumWidth(420);
    setMaximumWidth(520);
    message_ = new QLabel(options.message, this);
    message_->setObjectName(QStringLiteral("confirmMessage"));
    message_->setWordWrap(true);
    message_->setProperty("tone", "body");
    body()->addWidget(message_);
    setPrimaryText(options.confirmText);
    setCancelText(options.cancelText);
    // A destructive confirm gets a red button and a danger badge; the badge changes only if an
    // icon was given.
    if (options.destructive) {
        setPrimaryVariant(QStringLiteral("danger"));
        setIconTone("danger");
    }
    setFailureText(QStringLiteral("İşlem tamamlanamadı. Lütfen tekrar deneyin."));
}

} // namespace nv
