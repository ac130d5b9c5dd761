#pragma once

#include "features/expenses/domain/expense_model.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Reads and writes the table "expenses". Backend errors pass through; an update or
// delete that the backend refuses or that changes no row fails (NoRowsAffected).
class ExpenseRepository {
public:
    explicit ExpenseRepository(std::shared_ptr<backend::SupabaseClient> client);

    QCoro::Task<> createExpense(ExpenseModel expense);
    // One batch insert: every row is stored or none is. An empty list sends nothing.
    QCoro::Task<> createExpenses(QList<ExpenseModel> expenses);
    QCoro::Task<> updateExpense(ExpenseModel expense);
    QCoro::Task<> deleteExpense(QString id);
    // The employees that already have a salary expense for the period.
    QCoro::Task<QSet<QString>> paidEmployees(QString workspaceId, QString periodKey);

    static const QString kTable; // "expenses"

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
