#pragma once

#include <QString>

namespace nv {

// Turkish label of a role code (compared lower-cased); unknown codes are "Gözlemci".
QString getRoleLabelTr(const QString& role);

// Role presentation shared by the studio screens (role compared lower-cased).
// Colours are 0xAARRGGBB.
quint32 roleBadgeColor(const QString& role);       // management screen and studio switcher
quint32 roleBannerBadgeColor(const QString& role); // pending-invitations banner
QString roleIconName(const QString& role);         // member list; a Material Icons ligature

} // namespace nv
