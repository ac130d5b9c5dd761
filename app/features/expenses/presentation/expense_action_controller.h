#pragma once

#include "features/expenses/presentation/expenses_state.h"
#include "features/workspace/presentation/current_workspace.h"

#include "core/state/action_controller.h"

namespace nv {

// A receipt picked in the expense form: the file's name, its local path (read at save
// time when it still exists) and the bytes read when it was picked.
struct ReceiptFile {
    QString fileName;
    std::optional<QString> filePath;
    std::optional<QByteArray> bytes;
};

// The values of the expense form.
struct ExpenseInput {
    double amount = 0;
    QString category;
    QDateTime date;
    QString description;
    QString paymentMethod;
    std::optional<QString> projectId;
    std::optional<QString> employeeId;
};

// Records, changes and deletes the current studio's expenses with their receipts. A
// receipt is uploaded before the row is written, an upload that fails fails the save
// (nothing changes), a row write that fails removes the new upload, and a replaced or
// removed receipt is deleted only after the row no longer points at it.
class ExpenseActionController : public state::ActionController {
    Q_OBJECT
public:
    ExpenseActionController(const CurrentWorkspaceValue& currentWorkspace, ExpensesState& expenses,
                            QObject* parent = nullptr);

    QCoro::Task<bool> createExpense(ExpenseInput input, std::optional<ReceiptFile> receipt = std::nullopt);
    // `receipt` replaces the stored one; `removeReceipt` without a new file drops it.
    QCoro::Task<bool> updateExpense(ExpenseModel existing, ExpenseInput input,
                                    std::optional<ReceiptFile> receipt = std::nullopt,
                                    bool removeReceipt = false);
    // The row first; its receipt file only after the row is gone.
    QCoro::Task<bool> deleteExpense(ExpenseModel expense);

    static const QString kCannotAdd;    // "You do not have permission to add expenses in this studio."
    static const QString kCannotEdit;   // "You do not have permission to edit expenses in this studio."
    static const QString kCannotDelete; // "You do not have permission to delete expenses."

private:
    const CurrentWorkspaceValue& current_;
    ExpensesState& expenses_;
};

} // namespace nv
