#pragma once

#include <QList>
#include <QString>

namespace nv {

// Employment types; the ids are those of the built-in work-type options.
struct EmploymentType {
    enum class Value { FullTime, PartTime, Contractor, Intern };
    Value value;
    QString id;
    QString label; // Turkish
    QString icon;  // Material Icons ligature
    quint32 color; // 0xAARRGGBB

    static const QList<EmploymentType>& all();
    // By id ignoring letter case (labels are not matched), else full time.
    static const EmploymentType& fromId(const QString& value);
    bool operator==(const EmploymentType&) const = default;
};

// Departments; the ids and labels are those of the built-in department options.
struct EmployeeDepartment {
    enum class Value { Engineering, Art, Design, Audio, Production, Marketing, Other };
    Value value;
    QString id;
    QString label;
    QString icon;
    quint32 color;

    static const QList<EmployeeDepartment>& all();
    // By id or label ignoring letter case, else "Other".
    static const EmployeeDepartment& fromId(const QString& value);
    bool operator==(const EmployeeDepartment&) const = default;
};

// The status codes stored in "status".
namespace employee_status {
inline const QString active = QStringLiteral("active");
inline const QString onLeave = QStringLiteral("on_leave");
inline const QString terminated = QStringLiteral("terminated");
} // namespace employee_status

// The badge of a status (compared lower-cased): "Aktif", "İzinli", and "Ayrıldı" for
// every other value.
struct EmployeeStatusBadge {
    QString text;
    quint32 textColor;
    quint32 backgroundColor;
};
EmployeeStatusBadge employeeStatusBadge(const QString& status);

// The status filter's entries: code and text, in order.
struct EmployeeStatusFilterEntry {
    QString code;
    QString label;
};
const QList<EmployeeStatusFilterEntry>& employeeStatusFilterEntries();

} // namespace nv
