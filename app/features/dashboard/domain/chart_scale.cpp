/*
 * Chooses the grid spacing and the short Turkish labels for the dashboard's money axes.
 */
#include "chart_scale.h"

#include <cmath>
#include <initializer_list>

#include <QLocale>

namespace nv::dashboard {

double gridLineStep(double axisMax, int maxLines) {
    constexpr double kBase = 1000;
    if (!std::isfinite(axisMax) || axisMax <= 0 || maxLines < 1) return kBase;
    // Example: an axis of 5000 with 10 lines draws 5 lines at 1000, so the base step stays.
    if (axisMax / kBase <= maxLines) return kBase;
    // The smallest 1-2-5 step at or above axisMax / maxLines.
    const double wanted = axisMax / maxLines;
    // Example: axis 25000 with 10 lines gives wanted 2500 and magnitude 1000. Steps 1000 and 2000
    // give 25 and 12.5 lines, while 5000 gives 5, so 5000 is returned. The epsilon lets an exact
    // fit such as 10 lines pass despite rounding.
    double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    for (int guard = 0; guard < 4; ++guard, magnitude *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            if (step >= kBase && axisMax / step <= maxLines + 1e-9) return step;
        }
    }
    return 10 * magnitude;
}

QString compactAxisLabel(double value) {
    if (!std::isfinite(value)) return QString();
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    const double a = std::abs(value);
    struct Unit {
        double size;
        const char* name;
    };
    // Units are tried largest first. The threshold uses the absolute value so negatives get a unit
    // too, while the sign stays in the digits.
    for (const Unit u : {Unit{1e9, "mr"}, Unit{1e6, "mn"}, Unit{1e3, "bin"}}) {
        if (a >= u.size) {
            QString digits = tr.toString(value / u.size, 'f', 2);
            // Trailing zeros of the fraction go ("1,50" → "1,5", "25,00" → "25").
            const QChar point = tr.decimalPoint().at(0);
            while (digits.endsWith(u'0') && digits.contains(point)) digits.chop(1);
            // The point check keeps the integer's own zeros: "100,00" becomes "100," and then
            // "100".
            if (digits.endsWith(point)) digits.chop(1);
            return digits + u' ' + QLatin1String(u.name);
        }
    }
    // Below 1000 the value is rounded to a whole number.
    return tr.toString(qint64(std::llround(value)));
}

} // namespace nv::dashboard
