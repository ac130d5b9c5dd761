#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace nv {

// The eight per-studio option lists, in the order they load and show.
enum class DropdownType {
    projectStatus,
    expenseCategory,
    expensePaymentMethod,
    revenueSource,
    employeeDepartment,
    employeeWorkType,
    currency,
    rolePermissionPreset,
};

struct DropdownTypeInfo {
    DropdownType type;
    const char* key;   // local key part and the backend's "dropdown_type"
    const char* label; // shown in the management tab
    const char* description;
    const char* icon; // Material Icons ligature
};

const QList<DropdownType>& allDropdownTypes();
const DropdownTypeInfo& dropdownTypeInfo(DropdownType type);
QString dropdownTypeKey(DropdownType type);
QString dropdownTypeLabel(DropdownType type);
QString dropdownTypeDescription(DropdownType type);
std::optional<DropdownType> dropdownTypeFromKey(const QString& key);

} // namespace nv
