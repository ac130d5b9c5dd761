/*
 * Builds the display-name editor and runs its save. The constructor lays out the field, the error
 * line and the buttons, and save() starts the run() coroutine. run() validates the trimmed name
 * and calls the injected save function, then either closes with a notice on the parent or shows
 * the failure under the field. setBusy and setError hold the visible state, and busy_ also blocks
 * a second save while one is still pending.
 */
#include "profile_dialog.h"

#include "core/config/app_theme.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"
#include "core/widgets/text_input.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

ProfileDialog::ProfileDialog(const QString& currentName, SaveFn save, QWidget* parent)
    : QDialog(parent), save_(std::move(save)), noticeHost_(parent) {
    setObjectName(QStringLiteral("profileDialog"));
    setWindowTitle(QStringLiteral("Profili Düzenle"));
    auto* col = makeDialogColumn(this);
    addDialogHeader(col, this, QStringLiteral("badge"), QStringLiteral("Profili Düzenle"),
                    QStringLiteral("profileTitle"));

    auto* text = new QLabel(QStringLiteral("Görünen adınızı güncelleyin. Bu ad tüm stüdyolarda ekip "
                                           "arkadaşlarınıza gösterilir."),
                            this);
    text->setObjectName(QStringLiteral("profileText"));
    text->setWordWrap(true);
    text->setProperty("tone", "secondary");
    col->addWidget(text);
    col->addSpacing(4);

    auto* label = new QLabel(QStringLiteral("Görünen Ad"), this);
    label->setProperty("textStyle", "label");
    col->addWidget(label);
    name_ = new QLineEdit(currentName, this);
    name_->setObjectName(QStringLiteral("displayNameEdit"));
    name_->setPlaceholderText(QStringLiteral("Örn. Ayşe Örnek"));
    capitalizeWords(name_);
    label->setBuddy(name_);
    col->addWidget(name_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("displayNameError"));
    error_->setProperty("fieldError", true);
    error_->setWordWrap(true);
    error_->hide();
    col->addWidget(error_);
    // textEdited fires only when the user types, not on setText, so the error clears as soon as
    // the name is corrected; while busy the field is read-only anyway.
    connect(name_, &QLineEdit::textEdited, this, [this] {
        if (!busy_) setError({});
    });

    col->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel_->setObjectName(QStringLiteral("profileCancel"));
    cancel_->setProperty("variant", "text");
    // With autoDefault off, Cancel does not take the Enter key when focused; Save stays the
    // default button, so Enter submits.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    saveButton_ = new SpinnerButton(QStringLiteral("Değişiklikleri Kaydet"), this);
    saveButton_->setObjectName(QStringLiteral("profileSave"));
    saveButton_->setDefault(true);
    saveButton_->setMinimumWidth(200);
    connect(saveButton_, &QPushButton::clicked, this, &ProfileDialog::save);
    buttons->addWidget(cancel_);
    buttons->addWidget(saveButton_);
    col->addLayout(buttons);

    // Focus plus selection let the user type a new name straight over the current one.
    name_->setFocus();
    name_->selectAll();
}

// A hidden label still keeps its old text, so visibility decides whether there is an error, not
// the text.
QString ProfileDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void ProfileDialog::setError(const QString& text) {
    error_->setText(text);
    // An empty text hides the line and drops the field's error styling in the same call.
    error_->setVisible(!text.isEmpty());
    AppTheme::setFieldError(name_, !text.isEmpty());
}

void ProfileDialog::setBusy(bool busy) {
    busy_ = busy;
    cancel_->setEnabled(!busy);
    saveButton_->setBusy(busy);
    name_->setReadOnly(busy);
}

void ProfileDialog::save() { run(); }

QCoro::Task<> ProfileDialog::run() {
    // Stops a second click or Enter from starting another save while the first is still awaited.
    if (busy_) co_return;
    // Example: "  Ay  " is saved as "Ay", while "a" fails the length check below.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("Lütfen bir görünen ad girin"));
        co_return;
    }
    if (name.size() < 2) {
        setError(QStringLiteral("Ad en az 2 karakter olmalıdır"));
        co_return;
    }
    setError({});
    setBusy(true);
    // The guard is taken before the await because the dialog may be destroyed while the save runs.
    QPointer<ProfileDialog> self(this);
    bool ok = false;
    // Without a save function, ok stays false and the failure message is shown.
    if (save_) ok = co_await save_(name);
    // Closed (or gone) meanwhile: the outcome is no longer this dialog's to show.
    if (!self || !isVisible()) co_return;
    setBusy(false);
    if (ok) {
        // Copied into a local before accept() so the notice no longer depends on this dialog's
        // members once it has closed.
        const QPointer<QWidget> host = noticeHost_;
        accept();
        if (host) showNotice(host, successMessage(), NoticeKind::Success);
    } else {
        setError(failureMessage());
        name_->setFocus();
    }
}

} // namespace nv
