#include "expense_model.h"

#include "features/projects/domain/record_fields.h"
#include "features/workspace/domain/row_reader.h"

#include <algorithm>

namespace nv {

namespace {
constexpr const char* kRecord = "ExpenseModel";
const QString kGeneral = QStringLiteral("__general__");
} // namespace

ExpenseModel ExpenseModel::fromMap(const QJsonObject& row) {
    ExpenseModel e;
    e.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    e.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    e.projectId = rows::optionalText(row, QStringLiteral("project_id"), kRecord);
    e.projectName = records::joinedProjectName(row, kRecord);
    e.employeeId = rows::optionalText(row, QStringLiteral("employee_id"), kRecord);
    e.payrollPeriod = rows::optionalText(row, QStringLiteral("payroll_period"), kRecord);
    e.amount = records::amount(row, QStringLiteral("amount"));
    const QDateTime now = QDateTime::currentDateTime();
    e.date = rows::dateTimeOr(row, QStringLiteral("date"), now, kRecord);
    e.category = rows::optionalText(row, QStringLiteral("category"), kRecord).value_or(e.category);
    e.description = rows::optionalText(row, QStringLiteral("description"), kRecord).value_or(QString());
    e.paymentMethod =
        rows::optionalText(row, QStringLiteral("payment_method"), kRecord).value_or(e.paymentMethod);
    e.receiptUrl = rows::optionalText(row, QStringLiteral("receipt_url"), kRecord);
    e.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), now, kRecord);
    return e;
}

QJsonObject ExpenseModel::toMap() const {
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("project_id"), records::idOrNull(projectId));
    m.insert(QStringLiteral("employee_id"), records::idOrNull(employeeId));
    m.insert(QStringLiteral("payroll_period"), records::idOrNull(payrollPeriod));
    m.insert(QStringLiteral("amount"), amount);
    m.insert(QStringLiteral("date"), records::dateText(date));
    m.insert(QStringLiteral("category"), category);
    m.insert(QStringLiteral("description"), description);
    m.insert(QStringLiteral("payment_method"), paymentMethod);
    m.insert(QStringLiteral("receipt_url"), records::textOrNull(receiptUrl));
    return m;
}

bool ExpenseModel::isSalary() const {
    return category.toLower() == u"salaries" || employeeId.has_value() || payrollPeriod.has_value();
}

ExpenseModel ExpenseModel::withProjectName(const std::optional<QString>& name) const {
    ExpenseModel e = *this;
    e.projectName = name;
    return e;
}

ExpenseSummaryStats ExpenseSummaryStats::of(const QList<ExpenseModel>& expenses) {
    ExpenseSummaryStats s;
    for (const ExpenseModel& e : expenses) {
        s.totalAmount += e.amount;
        (e.hasProject() ? s.projectAmount : s.generalAmount) += e.amount;
    }
    s.count = int(expenses.size());
    return s;
}

QList<ExpenseModel> filterExpenses(const QList<ExpenseModel>& expenses, const QString& workspaceId,
                                   const ExpenseFilter& filter) {
    const QString q = filter.query.toLower().trimmed();
    const QString category = filter.category ? filter.category->toLower() : QString();
    if (q.isEmpty() && category.isEmpty() && !filter.project &&
        std::all_of(expenses.begin(), expenses.end(),
                    [&](const ExpenseModel& e) { return e.workspaceId == workspaceId; }))
        return expenses; // nothing to filter: the same list, shared
    QList<ExpenseModel> out;
    for (const ExpenseModel& e : expenses) {
        if (e.workspaceId != workspaceId) continue;
        if (filter.project) {
            if (*filter.project == kGeneral) {
                if (e.hasProject()) continue;
            } else if (e.projectId != *filter.project) {
                continue;
            }
        }
        if (!category.isEmpty() && e.category.toLower() != category) continue;
        if (!q.isEmpty() && !e.description.toLower().contains(q) &&
            !e.categoryInfo().label.toLower().contains(q) &&
            !e.projectName.value_or(QString()).toLower().contains(q) &&
            !e.paymentMethod.toLower().contains(q))
            continue;
        out.append(e);
    }
    return out;
}

} // namespace nv
