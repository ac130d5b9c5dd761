#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace nv {

// One form field: a label row (label, optional trailing widget such as an "Ekle" link),
// the input, an optional hint and an error line. An error also gives the input its red
// border; editing the input clears the error.
//
//   auto* amount = new LabeledField(QStringLiteral("Gelir Tutarı *"), new MoneyField, this);
//   amount->setError(QStringLiteral("Lütfen bir tutar girin"));
class LabeledField : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `input`. A null input gives a QLineEdit.
    explicit LabeledField(const QString& label, QWidget* input = nullptr, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QWidget* input() const { return input_; }
    // The input as a line edit (null for other inputs).
    QLineEdit* lineEdit() const;

    QLabel* errorLabel() const { return errorLine_; }

    // Widget at the right of the label row (a link button, a counter…).
    void setTrailing(QWidget* widget);
    // A line right under the input (a lock note, a preview).
    void addBelowInput(QWidget* widget);
    void setHint(const QString& hint);
    QString hint() const;

    void setError(const QString& message); // empty clears
    void clearError() { setError({}); }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }

signals:
    void edited(); // the user changed the input

private:
    void watchInput();

    QLabel* label_;
    QVBoxLayout* column_;
    QHBoxLayout* labelRow_;
    QWidget* input_;
    QLabel* hint_;
    QLabel* errorLine_;
    QString error_;
};

} // namespace nv
