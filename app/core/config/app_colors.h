#pragma once

#include <QColor>

// The colour vocabulary every screen uses.
namespace nv::colors {
inline constexpr QRgb accent = 0x6366F1;      // buttons, focus, selection, progress
inline constexpr QRgb primary = 0x4F46E5;     // primary of the colour scheme
inline constexpr QRgb dark = 0x0F172A;        // splash, sidebar, login side panel
inline constexpr QRgb darkAlt = 0x111827;
inline constexpr QRgb darkBorder = 0x1E293B;
inline constexpr QRgb page = 0xF8FAFC;        // page background
inline constexpr QRgb text = 0x0F172A;
inline constexpr QRgb textSecondary = 0x64748B;
inline constexpr QRgb textMuted = 0x94A3B8;
inline constexpr QRgb border = 0xE2E8F0;      // borders and dividers
inline constexpr QRgb fieldFill = 0xF1F5F9;
inline constexpr QRgb success = 0x059669;     // income, positive figures
inline constexpr QRgb successAlt = 0x10B981;
inline constexpr QRgb danger = 0xDC2626;      // negative figures, errors
inline constexpr QRgb error = 0xEF4444;       // the theme's error colour
inline constexpr QRgb warning = 0xD97706;

inline QColor color(QRgb rgb) { return QColor::fromRgb(rgb); }
inline QString css(QRgb rgb) { return QColor::fromRgb(rgb).name(); }
} // namespace nv::colors
