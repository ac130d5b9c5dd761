#pragma once

#include <QColor>
#include <QString>

// The colours of the interface. Screens never write a colour: they name a token from
// here (painting code) or set a role that the theme's style sheet colours. The fixed
// colours of the records (roles, categories, statuses) are tables in app_palette.h.
namespace nv::colors {

// Tonal scales the tokens below are drawn from (50 lightest … 900 darkest).
namespace slate {
inline constexpr QRgb s50 = 0xF8FAFC;
inline constexpr QRgb s100 = 0xF1F5F9;
inline constexpr QRgb s200 = 0xE2E8F0;
inline constexpr QRgb s300 = 0xCBD5E1;
inline constexpr QRgb s400 = 0x94A3B8;
inline constexpr QRgb s500 = 0x64748B;
inline constexpr QRgb s600 = 0x475569;
inline constexpr QRgb s700 = 0x334155;
inline constexpr QRgb s800 = 0x1E293B;
inline constexpr QRgb s900 = 0x0F172A;
} // namespace slate
namespace indigo {
inline constexpr QRgb s50 = 0xEEF2FF;
inline constexpr QRgb s100 = 0xE0E7FF;
inline constexpr QRgb s200 = 0xC7D2FE;
inline constexpr QRgb s300 = 0xA5B4FC;
inline constexpr QRgb s400 = 0x818CF8;
inline constexpr QRgb s500 = 0x6366F1;
inline constexpr QRgb s600 = 0x4F46E5;
inline constexpr QRgb s700 = 0x4338CA;
inline constexpr QRgb s800 = 0x3730A3;
} // namespace indigo
namespace red {
inline constexpr QRgb s50 = 0xFEF2F2;
inline constexpr QRgb s100 = 0xFEE2E2;
inline constexpr QRgb s200 = 0xFECACA;
inline constexpr QRgb s500 = 0xEF4444;
inline constexpr QRgb s600 = 0xDC2626;
inline constexpr QRgb s700 = 0xB91C1C;
} // namespace red
namespace emerald {
inline constexpr QRgb s50 = 0xECFDF5;
inline constexpr QRgb s100 = 0xD1FAE5;
inline constexpr QRgb s200 = 0xA7F3D0;
inline constexpr QRgb s300 = 0x6EE7B7;
inline constexpr QRgb s400 = 0x34D399;
inline constexpr QRgb s500 = 0x10B981;
inline constexpr QRgb s600 = 0x059669;
inline constexpr QRgb s700 = 0x047857;
inline constexpr QRgb s800 = 0x065F46;
} // namespace emerald
namespace amber {
inline constexpr QRgb s50 = 0xFFFBEB;
inline constexpr QRgb s100 = 0xFEF3C7;
inline constexpr QRgb s200 = 0xFDE68A;
inline constexpr QRgb s500 = 0xF59E0B;
inline constexpr QRgb s600 = 0xD97706;
inline constexpr QRgb s700 = 0xB45309;
} // namespace amber
namespace violet {
inline constexpr QRgb s50 = 0xF5F3FF;
} // namespace violet

inline constexpr QRgb white = 0xFFFFFF;

// The product's vocabulary.
inline constexpr QRgb accent = indigo::s500; // buttons, focus, selection, progress
inline constexpr QRgb accentHover = indigo::s600;
inline constexpr QRgb accentPressed = indigo::s700;
inline constexpr QRgb accentSoft = indigo::s50;    // tinted backgrounds, selected rows
inline constexpr QRgb accentLine = indigo::s200;   // borders of tinted boxes
inline constexpr QRgb focusRing = indigo::s300;    // keyboard focus on buttons
inline constexpr QRgb accentOnDark = indigo::s300; // accent icons on dark surfaces
inline constexpr QRgb primary = indigo::s600;      // primary of the colour scheme
inline constexpr QRgb dark = slate::s900;          // splash, login side panel
inline constexpr QRgb darkAlt = 0x111827;          // sidebar
inline constexpr QRgb darkBorder = slate::s800;    // raised surfaces on dark
inline constexpr QRgb darkRaised = slate::s700;    // hover on dark surfaces
inline constexpr QRgb darkDivider = 0x1F2937;
inline constexpr QRgb darkHover = 0x243247; // a raised surface under the pointer
inline constexpr QRgb page = slate::s50;    // page background
inline constexpr QRgb surface = white;      // cards, dialogs, app bars
inline constexpr QRgb text = slate::s900;
inline constexpr QRgb textStrong = slate::s700; // field labels
inline constexpr QRgb textBody = slate::s600;
inline constexpr QRgb textSecondary = slate::s500;
inline constexpr QRgb textMuted = slate::s400;
inline constexpr QRgb border = slate::s200; // borders and dividers
inline constexpr QRgb borderStrong = slate::s300;
inline constexpr QRgb fieldFill = slate::s100;
inline constexpr QRgb success = emerald::s600; // income, positive figures
inline constexpr QRgb successAlt = emerald::s500;
inline constexpr QRgb successSoft = emerald::s50;
inline constexpr QRgb danger = red::s600; // negative figures, errors
inline constexpr QRgb dangerSoft = red::s50;
inline constexpr QRgb dangerText = red::s700;
inline constexpr QRgb error = red::s500; // the theme's error colour
inline constexpr QRgb warning = amber::s600;
inline constexpr QRgb warningSoft = amber::s50;
inline constexpr QRgb caution = amber::s500; // confirmations that undo the user's own changes
inline constexpr QRgb neutral = slate::s500; // neutral notices

inline QColor color(QRgb rgb) { return QColor::fromRgb(rgb); }
// An opaque 0xAARRGGBB value of the record tables (app_palette.h).
inline QColor argb(quint32 argb) { return QColor::fromRgba(argb); }
inline QString css(QRgb rgb) { return QColor::fromRgb(rgb).name(); }
} // namespace nv::colors
