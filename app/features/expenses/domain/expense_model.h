#pragma once

#include "expense_category.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace nv {

// One outgoing payment of a studio: a direct project cost or a general studio cost,
// possibly with a receipt file, possibly written by the payroll run.
struct ExpenseModel {
    QString id; // empty for an expense not yet stored
    QString workspaceId;
    std::optional<QString> projectId;   // none or empty: a general studio expense
    std::optional<QString> projectName; // a joined "projects" name, or attached from the project list
    std::optional<QString> employeeId;
    std::optional<QString> payrollPeriod; // "yyyy-MM" of a salary expense
    double amount = 0;                    // in the studio's currency
    QDateTime date;
    QString category = QStringLiteral("other");
    QString description;
    QString paymentMethod = QStringLiteral("Credit Card");
    std::optional<QString> receiptUrl; // the stored address of the receipt file
    QDateTime createdAt;

    // Throws MalformedRowError for a non-text id, studio or optional text, or an
    // unparsable date.
    static ExpenseModel fromMap(const QJsonObject& row);
    // The ten written keys: "workspace_id", "project_id", "employee_id", "payroll_period"
    // (empty texts as null), "amount", "date" (date text), "category", "description",
    // "payment_method", "receipt_url".
    QJsonObject toMap() const;

    const ExpenseCategory& categoryInfo() const { return ExpenseCategory::findById(category); }
    // Category "salaries" (any case), or written for an employee or a payroll period.
    bool isSalary() const;
    bool hasProject() const { return projectId && !projectId->isEmpty(); }
    // copyWith(projectName): the same expense with another project name.
    ExpenseModel withProjectName(const std::optional<QString>& name) const;

    bool operator==(const ExpenseModel&) const = default;
};

// Figures over a list of expenses; generalAmount + projectAmount = totalAmount.
struct ExpenseSummaryStats {
    double totalAmount = 0;
    double generalAmount = 0;
    double projectAmount = 0;
    int count = 0;

    static ExpenseSummaryStats of(const QList<ExpenseModel>& expenses);
    bool operator==(const ExpenseSummaryStats&) const = default;
};

// The filters of the expense list.
struct ExpenseFilter {
    QString query;                   // description, category label, project name, payment method id
    std::optional<QString> category; // compared ignoring letter case
    std::optional<QString> project;  // a project id (exact) or "__general__"
};

// A list of expenses with each one's searchable texts lower-cased once, so that a
// keystroke in the search box neither allocates nor lower-cases anything per expense.
// The texts are the plain `QString::toLower` of the description, the category label, the
// project name and the payment method id, separated by control characters (U+001E,
// U+001F) that no typed query holds; a query that holds one matches nothing. They
// are built on the first search over the list, not before, so a list that changes while
// nothing is searched costs nothing here.
// Two indexes are equal when they hold the same list (not merely equal lists): the
// index keeps its list shared, so the list cannot change under it.
class ExpenseSearchIndex {
public:
    ExpenseSearchIndex() = default;
    explicit ExpenseSearchIndex(QList<ExpenseModel> expenses) : expenses_(std::move(expenses)) {}

    const QList<ExpenseModel>& expenses() const { return expenses_; }
    // Whether expense `i`'s texts contain `lowered`, a lower-cased, non-empty query.
    bool textContains(qsizetype i, QStringView lowered) const;

    bool operator==(const ExpenseSearchIndex& o) const {
        return expenses_.constData() == o.expenses_.constData() && expenses_.size() == o.expenses_.size();
    }

private:
    struct Texts {
        QString all;                 // every expense's texts, each expense's closed by U+001E
        std::vector<qsizetype> ends; // where each expense's texts end in `all`
    };
    const Texts& texts() const;

    QList<ExpenseModel> expenses_;
    mutable std::shared_ptr<const Texts> texts_; // built on the first search, shared by copies
};

// Expenses of `workspaceId` that pass the filter, in the given order. When every
// expense passes, the answer is the same list, shared.
QList<ExpenseModel> filterExpenses(const ExpenseSearchIndex& index, const QString& workspaceId,
                                   const ExpenseFilter& filter);
QList<ExpenseModel> filterExpenses(const QList<ExpenseModel>& expenses, const QString& workspaceId,
                                   const ExpenseFilter& filter);

} // namespace nv
