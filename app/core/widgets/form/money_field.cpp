/*
 * MoneyField filters typing in its textEdited handler, which replaces the text with what
 * sanitize() keeps; parseAmount() reads the kept text as a number. The currency code is a label
 * placed inside the field's left text margin, and placePrefix() places it again on each currency
 * change and resize.
 */
#include "money_field.h"

#include <QLabel>
#include <QRegularExpression>

#include <cmath>

namespace nv {

MoneyField::MoneyField(QWidget* parent) : QLineEdit(parent), prefix_(new QLabel(this)) {
    setPlaceholderText(QStringLiteral("0,00"));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    prefix_->setProperty("tone", "secondary");
    prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix_->hide();
    // textEdited fires only for user edits, so setText and setAmount are not filtered. The cursor
    // is kept but clamped to the new length; e.g. typing "12,345" leaves "12,34".
    connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString kept = sanitize(typed);
        if (kept == typed) return;
        const int cursor = qMin(cursorPosition(), int(kept.size()));
        setText(kept);
        setCursorPosition(cursor);
    });
}

QString MoneyField::sanitize(const QString& text) {
    // Anchored only at the start, so the match is the longest valid leading part and is never
    // missing, at worst empty.
    static const QRegularExpression rule(QStringLiteral("^\\d*[\\.,]?\\d{0,2}"));
    // Only ASCII digits: \d would also take other scripts' digits, which do not parse.
    QString ascii;
    for (QChar c : text) {
        // Text is cut at the first non-ASCII digit; any other character goes through and the rule
        // then stops there, e.g. "1a2" keeps "1".
        if (c.isDigit() && c.unicode() > 0x7F) break;
        ascii += c;
    }
    return rule.match(ascii).captured(0);
}

std::optional<double> MoneyField::parseAmount(const QString& text) {
    QString t = text.trimmed();
    // A comma counts as the decimal point, so "1,5" reads 1.5.
    t.replace(u',', u'.');
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Infinite or NaN results count as unparsable.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// e.g. 1500 writes "1500.00".
void MoneyField::setAmount(double value) { setText(QString::number(value, 'f', 2)); }

QString MoneyField::validate(const QString& blank, const QString& notPositive) const {
    if (text().trimmed().isEmpty()) return blank;
    const auto v = amount();
    // "0,00" and a lone "," both answer notPositive: the first is 0 and the second does not parse.
    if (!v || *v <= 0) return notPositive;
    return {};
}

void MoneyField::setCurrency(const QString& code) {
    currency_ = code;
    prefix_->setText(code);
    prefix_->setVisible(!code.isEmpty());
    placePrefix();
}

void MoneyField::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    placePrefix();
}

void MoneyField::placePrefix() {
    if (currency_.isEmpty()) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    prefix_->adjustSize();
    const int left = 13;
    // The code sits 13 px from the left, centred vertically, and the text starts 6 px after its
    // width.
    prefix_->move(left, (height() - prefix_->height()) / 2);
    setTextMargins(prefix_->width() + 6, 0, 0, 0);
}

} // namespace nv
