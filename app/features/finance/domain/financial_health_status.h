#pragma once

#include "core/config/app_palette.h"

#include <QString>

namespace nv {

// The studio's cash position in one word, best first. The treasury card and the
// dashboard's key-figure cards draw it in the same colours.
enum class FinancialHealthStatus { selfSustaining, comfortable, healthy, caution, warning, critical };

// How a status is drawn: accent (text, icon, runway figure) on a light background,
// a Material Icons ligature, the pill's label and the runway column's description.
struct FinancialHealthStyle {
    palette::Argb accent;
    palette::Argb background;
    QString icon;
    QString label;
    QString description;
};

const FinancialHealthStyle& financialHealthStyle(FinancialHealthStatus status);
inline palette::Argb financialHealthColor(FinancialHealthStatus s) { return financialHealthStyle(s).accent; }
inline palette::Argb financialHealthBackground(FinancialHealthStatus s) {
    return financialHealthStyle(s).background;
}

// The enumeration's name ("selfSustaining", …), for logs and test output.
QString financialHealthName(FinancialHealthStatus status);

} // namespace nv
