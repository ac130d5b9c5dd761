/*
 * Turns doubles into tr_TR-style number, percent and money text. split rounds the shortest decimal
 * text that reads back as the value to the requested digits, and returns sign, integer digits and
 * fraction digits separately. grouped puts a "." between each three integer digits, and body joins
 * the parts with ",". Each public formatter then puts its own sign and prefix in front of body, so
 * a value that rounds to zero prints with no "-".
 */
#include "app_formatters.h"

#include <algorithm>
#include <cmath>

namespace nv {

namespace {

// The pieces of one rounded value; when special is set, only text and negative are used.
struct Digits {
    bool negative = false;
    QString integer;  // without grouping
    QString fraction; // exactly `decimals` digits
    bool special = false;
    QString text; // for NaN and infinities
};

Digits split(double value, int decimals) {
    Digits d;
    if (std::isnan(value)) {
        d.special = true;
        d.text = QStringLiteral("NaN");
        return d;
    }
    if (std::isinf(value)) {
        d.special = true;
        d.negative = value < 0;
        d.text = QStringLiteral("∞");
        return d;
    }
    // Counts outside 0..10 are clamped, so a negative count gives whole numbers.
    decimals = std::clamp(decimals, 0, 10);
    // Round half away from zero on the shortest decimal text that reads back as
    // the same double: 1.005 is stored as 1.00499999…, but users typed 1.005 and
    // expect 1,01.
    const double magnitude = std::fabs(value);
    QString text;
    // Tries 1 to 17 significant digits and stops at the first text that parses back to the exact
    // double; 17 is always enough for a double. For example, 1.005 stops at precision 4 with
    // "1.005".
    for (int precision = 1; precision <= 17; ++precision) {
        text = QString::number(magnitude, 'g', precision);
        if (text.toDouble() == magnitude) break;
    }
    // Expand exponent notation into plain digits.
    QString mantissa = text;
    int exponent = 0;
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        mantissa = text.left(e);
        exponent = text.mid(e + 1).toInt();
    }
    QString intPart = mantissa.section(u'.', 0, 0);
    QString fracPart = mantissa.contains(u'.') ? mantissa.section(u'.', 1) : QString();
    // A positive exponent moves that many fraction digits into the integer part, padding with
    // zeros: "1.5e+20" gives "15" followed by 19 zeros.
    if (exponent > 0) {
        const QString moved = fracPart.left(exponent).leftJustified(exponent, u'0');
        intPart += moved;
        fracPart = fracPart.mid(exponent);
    } else if (exponent < 0) {
        fracPart = QString(-exponent - 1, u'0') + intPart + fracPart;
        intPart = QStringLiteral("0");
    }
    // Round to `decimals` digits, half away from zero.
    QString digits = intPart + fracPart.leftJustified(decimals + 1, u'0');
    const bool roundUp = digits.at(intPart.size() + decimals) >= u'5';
    digits.truncate(intPart.size() + decimals);
    // The carry moves left over nines. If it runs past the first digit, a leading 1 is added:
    // 9.995 to 2 decimals goes from "999" to "000" and then "1000", which is 10,00.
    if (roundUp) {
        int i = digits.size() - 1;
        while (i >= 0) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
                --i;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) digits.prepend(u'1');
    }
    // The last `decimals` digits are the fraction, so a carry digit added at the front lands in
    // the integer part.
    d.integer = digits.left(digits.size() - decimals);
    d.fraction = digits.right(decimals);
    while (d.integer.size() > 1 && d.integer.front() == u'0') d.integer.remove(0, 1);
    if (d.integer.isEmpty()) d.integer = QStringLiteral("0");
    // A value that rounds to zero carries no sign.
    const QString all = d.integer + d.fraction;
    // -0.004 to 2 decimals gives only zeros, so it prints as 0,00, not -0,00.
    const bool zero = std::all_of(all.begin(), all.end(), [](QChar c) { return c == u'0'; });
    d.negative = value < 0 && !zero;
    return d;
}

// A dot goes before each digit that has a multiple of three digits after it: "1234567" gives
// 1.234.567.
QString grouped(const QString& integer) {
    QString out;
    const qsizetype n = integer.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += u'.';
        out += integer[i];
    }
    return out;
}

QString body(const Digits& d) {
    if (d.special) return d.text;
    // With zero decimals no comma is written.
    return d.fraction.isEmpty() ? grouped(d.integer) : grouped(d.integer) + u',' + d.fraction;
}

} // namespace

// Sign, code, one space, then the grouped digits. NaN prints as the code followed by "NaN".
QString AppFormatters::Currency::format(double amount) const {
    const Digits d = split(amount, decimals_);
    return (d.negative ? QStringLiteral("-") : QString()) + code_ + u' ' + body(d);
}

QString AppFormatters::formatNumber(double value, int decimals) {
    const Digits d = split(value, decimals);
    return (d.negative ? QStringLiteral("-") : QString()) + body(d);
}

QString AppFormatters::formatPercent(double value, int decimals) {
    const Digits d = split(value, decimals);
    // The percent sign comes after any minus: -12.5 with one decimal gives "-%12,5".
    return (d.negative ? QStringLiteral("-%") : QStringLiteral("%")) + body(d);
}

} // namespace nv
