/*
 * Maps a role code to its Turkish label, badge colours and icon name. Each function lower-cases
 * the code first and sends any unrecognised code to its last branch, so unknown or differently
 * cased roles still render.
 */
#include "workspace_roles.h"

#include "core/config/app_palette.h"

namespace nv {

// Only the label knows "lead" and "accountant"; the colour and icon functions give those roles the
// same look as an unknown code.
QString getRoleLabelTr(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return QStringLiteral("Kurucu");
    if (r == u"partner") return QStringLiteral("Ortak");
    if (r == u"lead") return QStringLiteral("Proje Lideri");
    if (r == u"accountant") return QStringLiteral("Muhasebeci");
    if (r == u"member") return QStringLiteral("Üye");
    return QStringLiteral("Gözlemci");
}

quint32 roleBadgeColor(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return palette::role::owner;
    if (r == u"partner") return palette::role::partner;
    if (r == u"member") return palette::role::member;
    return palette::role::other;
}

quint32 roleBannerBadgeColor(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return palette::roleBanner::owner;
    if (r == u"partner") return palette::roleBanner::partner;
    if (r == u"member") return palette::roleBanner::member;
    return palette::roleBanner::other;
}

QString roleIconName(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return QStringLiteral("workspace_premium");
    if (r == u"partner") return QStringLiteral("shield");
    if (r == u"member") return QStringLiteral("person");
    return QStringLiteral("visibility");
}

} // namespace nv
