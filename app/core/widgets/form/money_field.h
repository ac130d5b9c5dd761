#pragma once

#include <QLineEdit>

#include <optional>

class QLabel;

namespace nv {

// An amount field: the currency code as a prefix, the hint "0,00", and input limited to
// the longest leading part that matches ^\d*[.,]?\d{0,2} (digits, at most one "." or
// ",", at most two decimals). The amount reads a comma or a dot as decimal separator.
class MoneyField : public QLineEdit {
    Q_OBJECT
public:
    explicit MoneyField(QWidget* parent = nullptr);

    void setCurrency(const QString& code); // shown before the amount, e.g. "USD"
    QString currency() const { return currency_; }

    // The amount as written, or none when the field is blank or does not parse.
    std::optional<double> amount() const { return parseAmount(text()); }
    // Writes `value` with two decimals and a point (1500.00), as the forms prefill it.
    void setAmount(double value);

    // The form's check: `blank` for an empty or blank field, `notPositive` for a text
    // that is not a number above 0; an empty answer when the amount is valid.
    QString validate(const QString& blank, const QString& notPositive) const;

    // The input rule and the reading, for tests and other inputs.
    static QString sanitize(const QString& text);
    static std::optional<double> parseAmount(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placePrefix();

    QString currency_;
    QLabel* prefix_;
};

} // namespace nv
