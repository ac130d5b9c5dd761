/*
 * Supplies the option dialog's fixed icon grid, the default icon for each option type, the
 * ligature mapping for the grid, id derivation for new options and a one-line summary of a role
 * preset's permissions. optionGridLigature reuses CustomDropdownOption's own ligature lookup, so
 * the grid and the lists draw the same glyphs except for the one name it special-cases.
 */
#include "option_choices.h"

#include "custom_dropdown_option.h"

#include <QRegularExpression>
#include <QStringList>

namespace nv {

const QList<OptionIconChoice>& optionIconChoices() {
    // Built once and returned by reference; its order is the order of the grid.
    static const QList<OptionIconChoice> choices{
        {"code", "Yazılım"},
        {"palette", "Sanat"},
        {"music", "Müzik"},
        {"computer", "Donanım"},
        {"sports_esports", "Oyun"},
        {"gamepad", "Gamepad"},
        {"bolt", "Enerji/Store"},
        {"smartphone", "Mobil"},
        {"handshake", "Anlaşma"},
        {"account_balance", "Banka/Hibe"},
        {"trending_up", "Yatırım"},
        {"groups", "Topluluk"},
        {"engineering", "Mühendislik"},
        {"work", "İş"},
        {"timelapse", "Zaman"},
        {"school", "Eğitim"},
        {"payments", "Ödeme"},
        {"credit_card", "Kart"},
        {"attach_money", "Para"},
        {"business", "Ofis"},
        {"business_center", "Yönetim"},
        {"campaign", "Pazarlama"},
        {"badge", "Freelance"},
        {"gavel", "Hukuk"},
        {"shield", "Yetki/Güvenlik"},
        {"admin_panel_settings", "Yönetici"},
    };
    return choices;
}

QString defaultOptionIconName(DropdownType type) {
    switch (type) {
    case DropdownType::projectStatus: return QStringLiteral("sports_esports");
    case DropdownType::expenseCategory: return QStringLiteral("code");
    case DropdownType::expensePaymentMethod: return QStringLiteral("credit_card");
    case DropdownType::revenueSource: return QStringLiteral("gamepad");
    case DropdownType::employeeDepartment: return QStringLiteral("engineering");
    case DropdownType::employeeWorkType: return QStringLiteral("work");
    case DropdownType::currency: return QStringLiteral("attach_money");
    case DropdownType::rolePermissionPreset: return QStringLiteral("shield");
    }
    // Reached only for a value outside the listed enumerators, since every case above returns.
    return QStringLiteral("code");
}

// "gamepad" is handled first; any other name goes into a throwaway option, whose iconLigature does
// the normal mapping.
QString optionGridLigature(const QString& name) {
    if (name == u"gamepad") return QStringLiteral("gamepad");
    CustomDropdownOption o;
    o.iconName = name;
    return o.iconLigature();
}

QString optionIdFor(const QString& label, const QString& typedId, qint64 nowMs) {
    // A typed id wins once trimmed and is not normalized, so an id such as "My Id" keeps its
    // capital letters and its space.
    const QString typed = typedId.trimmed();
    if (!typed.isEmpty()) return typed;
    // The static expressions are compiled once. For example, the label "Early  Access!" lowers to
    // "early  access!", the run of spaces becomes "_" and "!" is dropped, giving "early_access".
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_]"));
    QString id = label.toLower();
    id.replace(space, QStringLiteral("_"));
    id.remove(other);
    if (id.isEmpty()) id = QStringLiteral("item_") + QString::number(nowMs);
    return id;
}

// The areas are listed in a fixed order, each when one of its view, create, edit or add flags is
// set. For example, editProject together with addRevenue gives "Aktif Yetkiler: Projeler,
// Gelirler".
QString permissionSummary(const WorkspacePermissions& p) {
    QStringList parts;
    if (p.createProject || p.editProject) parts << QStringLiteral("Projeler");
    if (p.viewExpenses || p.addExpense) parts << QStringLiteral("Giderler");
    if (p.viewRevenues || p.addRevenue) parts << QStringLiteral("Gelirler");
    if (p.manageTeam) parts << QStringLiteral("Ekip Yönetimi");
    if (parts.isEmpty()) return QStringLiteral("Yalnızca Okuma / Gözlemci");
    return QStringLiteral("Aktif Yetkiler: ") + parts.join(QStringLiteral(", "));
}

} // namespace nv
