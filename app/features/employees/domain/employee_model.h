#pragma once

#include "employee_tables.h"

#include "features/expenses/domain/project_allocation_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace nv {

// One person on a studio's payroll.
struct EmployeeModel {
    QString id; // empty for a record not yet stored
    QString workspaceId;
    QString fullName = QStringLiteral("İsimsiz Çalışan");
    QString roleTitle = QStringLiteral("Geliştirici");
    QString department = QStringLiteral("Engineering");   // a department option id
    QString employmentType = QStringLiteral("full_time"); // a work-type option id
    double baseSalary = 0;                                // monthly net salary
    double employerCost = 0;                              // monthly employer burden on top of it
    QString currencyCode = QStringLiteral("USD");
    std::optional<QString> primaryProjectId;
    std::optional<QString> projectName; // a joined "projects" name, or attached from the project list
    bool isStudioOverhead = true;
    QList<ProjectAllocationItem> projectAllocations;
    QDateTime hireDate;
    std::optional<QDateTime> terminationDate;
    QString status = QStringLiteral("active");
    int paymentDay = 1;
    QString paymentMethod = QStringLiteral("Bank Transfer");
    // From the employee's bank details (see EmployeeBankDetails), attached to the list of
    // those who manage the team; never a column of the employee's own row.
    std::optional<QString> iban;
    std::optional<QString> notes;
    std::optional<QString> linkedUserId;
    QDateTime createdAt;

    // Throws MalformedRowError for a non-text id, studio or text field, a non-boolean
    // "is_studio_overhead" or an unparsable date.
    static EmployeeModel fromMap(const QJsonObject& row);
    // The seventeen written keys of "employees" (no "id", no "created_at", no bank details).
    QJsonObject toMap() const;
    // The employee's row of "employee_bank_details": "id" (the employee's), "workspace_id",
    // "iban" and "notes" (null when absent).
    QJsonObject bankDetailsMap() const;
    bool hasBankDetails() const { return iban.has_value() || notes.has_value(); }

    double totalMonthlyCost() const { return baseSalary + employerCost; }
    bool isActive() const { return status.toLower() == employee_status::active; }
    const EmploymentType& employmentTypeInfo() const { return EmploymentType::fromId(employmentType); }
    const EmployeeDepartment& departmentInfo() const { return EmployeeDepartment::fromId(department); }
    // copyWith(projectName): the same employee with another project name.
    EmployeeModel withProjectName(const std::optional<QString>& name) const;

    bool operator==(const EmployeeModel&) const = default;
};

// An employee's IBAN and notes: a row of "employee_bank_details" (keyed by the employee's
// id), which only members who manage the team read or write. Other members get no rows.
struct EmployeeBankDetails {
    QString id; // the employee's id
    QString workspaceId;
    std::optional<QString> iban;
    std::optional<QString> notes;

    // Throws MalformedRowError for a missing or non-text id or studio, or a non-text IBAN or note.
    static EmployeeBankDetails fromMap(const QJsonObject& row);
    bool operator==(const EmployeeBankDetails&) const = default;
};

// Each employee with the IBAN and notes of its bank details row (by id); an employee
// without a row has neither.
QList<EmployeeModel> withBankDetails(const QList<EmployeeModel>& employees,
                                     const QList<EmployeeBankDetails>& details);

// Figures over all employees of the studio (not the filtered list).
struct EmployeeSummaryStats {
    int totalCount = 0;
    int activeCount = 0;
    double activeMonthlyCost = 0;
    double projectCost = 0;  // active, not overhead, with a primary project
    double overheadCost = 0; // the rest of the active cost

    static EmployeeSummaryStats of(const QList<EmployeeModel>& employees);
    bool operator==(const EmployeeSummaryStats&) const = default;
};

// The filters of the employee list (all compared ignoring letter case).
struct EmployeeFilter {
    QString query; // name, title, department id, project name
    std::optional<QString> department;
    std::optional<QString> employmentType;
    std::optional<QString> status;
};

QList<EmployeeModel> filterEmployees(const QList<EmployeeModel>& employees, const EmployeeFilter& filter);

} // namespace nv
