/*
 * Turns expense models into rows of the "expenses" table and sends inserts, updates and deletes
 * through the shared backend client. It also answers which employees already have a row for a
 * payroll period. Each method builds one query and awaits it, so backend errors reach the caller
 * unchanged.
 */
#include "expense_repository.h"

#include <nv/backend/supabase_client.h>

#include <QJsonArray>
#include <QSet>

namespace nv {

const QString ExpenseRepository::kTable = QStringLiteral("expenses");

ExpenseRepository::ExpenseRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

QCoro::Task<> ExpenseRepository::createExpense(ExpenseModel expense) {
    const QJsonObject row = expense.toMap();
    co_await client_->from(kTable).insert(row).execute();
}

QCoro::Task<> ExpenseRepository::createExpenses(QList<ExpenseModel> expenses) {
    // No request is sent for an empty list.
    if (expenses.isEmpty()) co_return;
    QJsonArray rows;
    for (const ExpenseModel& e : expenses) rows.append(e.toMap());
    co_await client_->from(kTable).insert(rows).execute();
}

QCoro::Task<> ExpenseRepository::updateExpense(ExpenseModel expense) {
    const QJsonObject values = expense.toMap();
    // The update targets only the row whose "id" equals the model's id; every field from `toMap`
    // is sent as the new values.
    const auto query = client_->from(kTable).update(values).eq(QStringLiteral("id"), expense.id);
    co_await query.execute();
}

QCoro::Task<> ExpenseRepository::deleteExpense(QString id) {
    const auto query = client_->from(kTable).remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}

QCoro::Task<QSet<QString>> ExpenseRepository::paidEmployees(QString workspaceId, QString periodKey) {
    const auto query = client_->from(kTable)
                           .select(QStringLiteral("employee_id"))
                           .eq(QStringLiteral("workspace_id"), workspaceId)
                           .eq(QStringLiteral("payroll_period"), periodKey);
    const QJsonArray rows = co_await query.execute();
    QSet<QString> paid;
    for (const QJsonValue& v : rows) {
        const QJsonValue id = v.toObject().value(QStringLiteral("employee_id"));
        // Rows whose "employee_id" is missing or not a string (for example null) are skipped. The
        // set merges duplicates, so two rows for one employee count once.
        if (id.isString()) paid.insert(id.toString());
    }
    co_return paid;
}

} // namespace nv
