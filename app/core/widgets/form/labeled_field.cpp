/*
 * LabeledField stacks a label row, the input, a hint and an error line in one column; the hint and
 * the error stay hidden until they get text. watchInput connects the edit signal that fits the
 * input's type, so a change by the user clears the error and emits edited(). setError shows the
 * error in the hint's place and marks the input through AppTheme, and clearing it brings the hint
 * back.
 */
#include "labeled_field.h"

#include "core/config/app_theme.h"
#include "date_field.h"
#include "option_combo_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace nv {

LabeledField::LabeledField(const QString& label, QWidget* input, QWidget* parent)
    : QWidget(parent), input_(input ? input : new QLineEdit) {
    auto* col = new QVBoxLayout(this);
    column_ = col;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    labelRow_ = new QHBoxLayout;
    labelRow_->setContentsMargins(0, 0, 0, 0);
    labelRow_->setSpacing(8);
    label_ = new QLabel(label, this);
    label_->setProperty("textStyle", "label");
    // As the buddy, the input takes focus from the label's mnemonic.
    label_->setBuddy(input_);
    labelRow_->addWidget(label_, 1);
    col->addLayout(labelRow_);
    input_->setParent(this);
    col->addWidget(input_);
    hint_ = new QLabel(this);
    hint_->setProperty("hint", true);
    hint_->setWordWrap(true);
    hint_->hide();
    col->addWidget(hint_);
    errorLine_ = new QLabel(this);
    errorLine_->setProperty("fieldError", true);
    errorLine_->setWordWrap(true);
    errorLine_->hide();
    col->addWidget(errorLine_);
    // An empty label hides its row text; setTrailing shows the label again.
    if (label.isEmpty()) label_->hide();
    // A one-line input keeps the field at its height; a growing one lets it grow.
    const bool fixedHeight = input_->sizePolicy().verticalPolicy() == QSizePolicy::Fixed;
    // A QLineEdit has a Fixed vertical policy, so the field gets Maximum; a QPlainTextEdit does
    // not, so the field gets Preferred and can grow.
    setSizePolicy(QSizePolicy::Preferred, fixedHeight ? QSizePolicy::Maximum : QSizePolicy::Preferred);
    watchInput();
}

QLineEdit* LabeledField::lineEdit() const { return qobject_cast<QLineEdit*>(input_); }

void LabeledField::watchInput() {
    auto edited = [this] {
        setError({});
        emit this->edited();
    };
    // The first matching type wins; an input of any other type gets no connection and never clears
    // its own error. QLineEdit::textEdited fires only for user edits, while
    // QPlainTextEdit::textChanged also fires on setPlainText.
    if (auto* e = qobject_cast<QLineEdit*>(input_)) connect(e, &QLineEdit::textEdited, this, edited);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(input_))
        connect(t, &QPlainTextEdit::textChanged, this, edited);
    else if (auto* o = qobject_cast<OptionComboBox*>(input_))
        connect(o, &OptionComboBox::valueChanged, this, edited);
    else if (auto* c = qobject_cast<QComboBox*>(input_)) connect(c, &QComboBox::activated, this, edited);
    else if (auto* d = qobject_cast<DateField*>(input_)) connect(d, &DateField::dateChanged, this, edited);
}

void LabeledField::setTrailing(QWidget* widget) {
    widget->setParent(this);
    labelRow_->addWidget(widget, 0, Qt::AlignVCenter);
    label_->show();
}

void LabeledField::addBelowInput(QWidget* widget) {
    widget->setParent(this);
    // Each call inserts directly under the input, so later widgets sit above earlier ones and all
    // of them stay above the hint.
    column_->insertWidget(column_->indexOf(input_) + 1, widget);
}

void LabeledField::setHint(const QString& hint) {
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
}

QString LabeledField::hint() const { return hint_->text(); }

void LabeledField::setError(const QString& message) {
    error_ = message;
    errorLine_->setText(message);
    errorLine_->setVisible(!message.isEmpty());
    // The hint returns only when the error is cleared and a hint text exists.
    hint_->setVisible(message.isEmpty() && !hint_->text().isEmpty()); // the error takes its place
    AppTheme::setFieldError(input_, !message.isEmpty());
}

} // namespace nv
