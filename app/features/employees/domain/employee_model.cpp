/*
 * Converts employee rows between JSON and EmployeeModel, merges the separate bank-details rows
 * into employees by id, and computes list statistics and filters. fromMap requires an id and a
 * workspace but falls back to the struct's defaults for absent optional fields. toMap writes the
 * editable columns without id or created_at, and bankDetailsMap writes the second table's row
 * under the employee's own id. The summary and filter functions only read their input lists.
 */
#include "employee_model.h"

#include "core/records/record_fields.h"
#include "core/records/row_reader.h"

#include <QHash>
#include <QJsonArray>

namespace nv {

namespace {
constexpr const char* kRecord = "EmployeeModel";

// An absent value gives the caller's fallback, which fromMap passes as the field's own default,
// for example "İsimsiz Çalışan" for the name.
QString text(const QJsonObject& row, const char* key, const QString& fallback) {
    return rows::optionalText(row, QString::fromLatin1(key), kRecord).value_or(fallback);
}
std::optional<QString> optText(const QJsonObject& row, const char* key) {
    return rows::optionalText(row, QString::fromLatin1(key), kRecord);
}
} // namespace

EmployeeModel EmployeeModel::fromMap(const QJsonObject& row) {
    EmployeeModel e;
    e.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    e.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    e.fullName = text(row, "full_name", e.fullName);
    e.roleTitle = text(row, "role_title", e.roleTitle);
    e.department = text(row, "department", e.department);
    e.employmentType = text(row, "employment_type", e.employmentType);
    e.baseSalary = records::amount(row, QStringLiteral("base_salary"));
    e.employerCost = records::amount(row, QStringLiteral("employer_cost"));
    e.currencyCode = text(row, "currency_code", e.currencyCode);
    e.primaryProjectId = optText(row, "primary_project_id");
    e.projectName = records::joinedProjectName(row, kRecord);
    e.isStudioOverhead =
        rows::optionalBool(row, QStringLiteral("is_studio_overhead"), kRecord).value_or(true);
    const QJsonValue allocations = row.value(QStringLiteral("project_allocations"));
    // A value that is not an array is ignored, and items that are not objects are skipped.
    if (allocations.isArray())
        for (const QJsonValue& item : allocations.toArray())
            if (item.isObject()) e.projectAllocations.append(ProjectAllocationItem::fromMap(item.toObject()));
    // "Now" is read once, so every missing date in one row gets the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    e.hireDate = rows::dateTimeOr(row, QStringLiteral("hire_date"), now, kRecord);
    const QJsonValue termination = row.value(QStringLiteral("termination_date"));
    // The termination date is set only when the key is present and non-null. Otherwise it stays
    // empty, unlike the hire date, which falls back to now.
    if (!termination.isUndefined() && !termination.isNull())
        e.terminationDate = rows::dateTimeOr(row, QStringLiteral("termination_date"), now, kRecord);
    e.status = text(row, "status", e.status);
    e.paymentDay = records::integerOr(row, QStringLiteral("payment_day"), 1);
    e.paymentMethod = text(row, "payment_method", e.paymentMethod);
    e.linkedUserId = optText(row, "linked_user_id");
    e.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), now, kRecord);
    return e;
}

QJsonObject EmployeeModel::toMap() const {
    QJsonArray allocations;
    for (const ProjectAllocationItem& a : projectAllocations) allocations.append(a.toMap());
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("full_name"), fullName);
    m.insert(QStringLiteral("role_title"), roleTitle);
    m.insert(QStringLiteral("department"), department);
    m.insert(QStringLiteral("employment_type"), employmentType);
    m.insert(QStringLiteral("base_salary"), baseSalary);
    m.insert(QStringLiteral("employer_cost"), employerCost);
    m.insert(QStringLiteral("currency_code"), currencyCode);
    m.insert(QStringLiteral("primary_project_id"), records::idOrNull(primaryProjectId));
    m.insert(QStringLiteral("is_studio_overhead"), isStudioOverhead);
    m.insert(QStringLiteral("project_allocations"), allocations);
    m.insert(QStringLiteral("hire_date"), records::dateText(hireDate));
    // An explicit null is written so that clearing the termination date reaches the row on update
    // instead of being left out.
    m.insert(QStringLiteral("termination_date"), terminationDate
                                                     ? QJsonValue(records::dateText(*terminationDate))
                                                     : QJsonValue(QJsonValue::Null));
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("payment_day"), paymentDay);
    m.insert(QStringLiteral("payment_method"), paymentMethod);
    m.insert(QStringLiteral("linked_user_id"), records::idOrNull(linkedUserId));
    return m;
}

QJsonObject EmployeeModel::bankDetailsMap() const {
    // The row's id is the employee's id, which createEmployee relies on to link the two rows.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("workspace_id"), workspaceId},
                       {QStringLiteral("iban"), records::textOrNull(iban)},
                       {QStringLiteral("notes"), records::textOrNull(notes)}};
}

EmployeeBankDetails EmployeeBankDetails::fromMap(const QJsonObject& row) {
    constexpr const char* record = "EmployeeBankDetails";
    EmployeeBankDetails d;
    d.id = rows::requiredText(row, QStringLiteral("id"), record);
    d.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), record);
    d.iban = rows::optionalText(row, QStringLiteral("iban"), record);
    d.notes = rows::optionalText(row, QStringLiteral("notes"), record);
    return d;
}

QList<EmployeeModel> withBankDetails(const QList<EmployeeModel>& employees,
                                     const QList<EmployeeBankDetails>& details) {
    QHash<QString, const EmployeeBankDetails*> byId;
    byId.reserve(details.size());
    // The hash points into details, which stays alive for the whole call. With duplicate ids,
    // insert replaces the earlier entry, so the last row wins.
    for (const EmployeeBankDetails& d : details) byId.insert(d.id, &d);
    QList<EmployeeModel> out;
    out.reserve(employees.size());
    for (EmployeeModel e : employees) {
        const EmployeeBankDetails* d = byId.value(e.id);
        // An employee without a bank row has both fields cleared, even if they were set before.
        e.iban = d ? d->iban : std::nullopt;
        e.notes = d ? d->notes : std::nullopt;
        out.append(std::move(e));
    }
    return out;
}

EmployeeModel EmployeeModel::withProjectName(const std::optional<QString>& name) const {
    EmployeeModel e = *this;
    e.projectName = name;
    return e;
}

EmployeeSummaryStats EmployeeSummaryStats::of(const QList<EmployeeModel>& employees) {
    EmployeeSummaryStats s;
    s.totalCount = int(employees.size());
    for (const EmployeeModel& e : employees) {
        // Inactive employees count only toward totalCount.
        if (!e.isActive()) continue;
        const double cost = e.totalMonthlyCost();
        ++s.activeCount;
        s.activeMonthlyCost += cost;
        (!e.isStudioOverhead && e.primaryProjectId ? s.projectCost : s.overheadCost) += cost;
    }
    return s;
}

QList<EmployeeModel> filterEmployees(const QList<EmployeeModel>& employees, const EmployeeFilter& f) {
    const QString q = f.query.toLower().trimmed();
    const auto same = [](const QString& value, const std::optional<QString>& wanted) {
        return !wanted || value.toLower() == wanted->toLower();
    };
    if (q.isEmpty() && !f.department && !f.employmentType && !f.status)
        return employees; // nothing to filter: the same list, shared
    QList<EmployeeModel> out;
    for (const EmployeeModel& e : employees) {
        // The query is a case-insensitive substring of the name, title, department id or project
        // name. For example, "art" matches the title "Artist".
        if (!q.isEmpty() && !e.fullName.toLower().contains(q) && !e.roleTitle.toLower().contains(q) &&
            !e.department.toLower().contains(q) && !(e.projectName && e.projectName->toLower().contains(q)))
            continue;
        // Each set option must equal the field ignoring case, and an unset option accepts any
        // value.
        if (!same(e.department, f.department) || !same(e.employmentType, f.employmentType) ||
            !same(e.status, f.status))
            continue;
        out.append(e);
    }
    return out;
}

} // namespace nv
