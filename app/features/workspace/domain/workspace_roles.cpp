#include "workspace_roles.h"

namespace nv {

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
    if (r == u"owner") return 0xFFF59E0B;
    if (r == u"partner") return 0xFF8B5CF6;
    if (r == u"member") return 0xFF3B82F6;
    return 0xFF64748B;
}

quint32 roleBannerBadgeColor(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return 0xFF8B5CF6;
    if (r == u"partner") return 0xFF059669;
    if (r == u"member") return 0xFF2563EB;
    return 0xFF64748B;
}

QString roleIconName(const QString& role) {
    const QString r = role.toLower();
    if (r == u"owner") return QStringLiteral("workspace_premium");
    if (r == u"partner") return QStringLiteral("shield");
    if (r == u"member") return QStringLiteral("person");
    return QStringLiteral("visibility");
}

} // namespace nv
