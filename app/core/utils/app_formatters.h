#pragma once

#include <QString>

namespace nv {

// Money, number and percentage texts in the tr_TR conventions: "." groups
// thousands, "," separates decimals. Rounding is half away from zero.
class AppFormatters {
public:
    // A money formatter: the currency code and one space before the number,
    // "-" before the code for negative amounts ("-USD 20,00").
    class Currency {
    public:
        Currency(QString code, int decimals) : code_(std::move(code)), decimals_(decimals) {}
        QString format(double amount) const;

    private:
        QString code_;
        int decimals_;
    };

    static Currency currency(const QString& code, int decimals = 2) { return {code, decimals}; }
    static QString formatNumber(double value, int decimals);
    // `value` is already multiplied by 100; the percent sign comes first ("%12,5").
    static QString formatPercent(double value, int decimals);
};

} // namespace nv
