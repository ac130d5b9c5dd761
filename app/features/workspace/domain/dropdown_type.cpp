/*
 * Maps each DropdownType to its fixed metadata through one static table, kInfo, whose rows hold
 * the key, display label, description and icon. The forward lookups index that table by the enum's
 * numeric value. dropdownTypeFromKey scans it linearly in the other direction. allDropdownTypes
 * builds its list from the table order once and then reuses it.
 */
#include "dropdown_type.h"

namespace nv {

namespace {
// Rows must stay in the enum's declaration order, because dropdownTypeInfo indexes this array with
// int(type); a reordered row would hand back another type's data.
const DropdownTypeInfo kInfo[] = {
    {DropdownType::projectStatus, "project_status", "Geliştirme Durumu",
     "Yeni Proje Oluşturma sırasında kullanılan aşamalar", "flag"},
    {DropdownType::expenseCategory, "expense_category", "Gider Kategorisi",
     "Yeni Gider ekleme formundaki kategori seçenekleri", "category"},
    {DropdownType::expensePaymentMethod, "expense_payment_method", "Gider Ödeme Yöntemi",
     "Gider kaydederken kullanılan ödeme kanalları", "credit_card"},
    {DropdownType::revenueSource, "revenue_source", "Gelir Kaynağı",
     "Yeni Gelir ekleme formundaki gelir kanalları", "trending_up"},
    {DropdownType::employeeDepartment, "employee_department", "Çalışan Departmanı",
     "Ekip üyesi eklerken seçilen departman ve uzmanlıklar", "groups"},
    {DropdownType::employeeWorkType, "employee_work_type", "Çalışma Şekli",
     "Çalışan sözleşme ve mesai türleri (Tam Zamanlı, Freelance vb.)", "schedule"},
    {DropdownType::currency, "currency", "Para Birimi (Currency)",
     "Yeni Stüdyo oluştururken ve stüdyo ayarlarında kullanılan para birimleri", "payments"},
    {DropdownType::rolePermissionPreset, "role_permission_preset", "Rol ve İzin Şablonları",
     "Kullanıcı davet ederken ve üye yetkilerini düzenlerken kullanılan hazır şablonlar",
     "admin_panel_settings"},
};
} // namespace

const QList<DropdownType>& allDropdownTypes() {
    // This is a function-local static, so it is built on the first call and returned by reference
    // afterwards. Its order follows kInfo row by row.
    static const QList<DropdownType> all = [] {
        QList<DropdownType> l;
        for (const auto& i : kInfo) l << i.type;
        return l;
    }();
    return all;
}

// There is no range check, so the cast value must name a row of kInfo.
const DropdownTypeInfo& dropdownTypeInfo(DropdownType type) { return kInfo[int(type)]; }
QString dropdownTypeKey(DropdownType t) { return QString::fromLatin1(dropdownTypeInfo(t).key); }
QString dropdownTypeLabel(DropdownType t) { return QString::fromUtf8(dropdownTypeInfo(t).label); }
QString dropdownTypeDescription(DropdownType t) { return QString::fromUtf8(dropdownTypeInfo(t).description); }

// The match is exact and case-sensitive against the Latin-1 keys. A key that no row holds gives
// nullopt, and the first matching row wins.
std::optional<DropdownType> dropdownTypeFromKey(const QString& key) {
    for (const auto& i : kInfo)
        if (key == QLatin1String(i.key)) return i.type;
    return std::nullopt;
}

} // namespace nv
