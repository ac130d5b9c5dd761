/*
 * Creates, updates and deletes expenses of the current studio inside ActionController::run. Each
 * action first checks the studio's rights and throws an AppError with a fixed English message if
 * they are missing. A receipt is uploaded before the row is written, so the row can carry its
 * stored address. If the write fails, the new upload is deleted unless the row may have been
 * stored anyway. An update deletes the old file only after a successful write and then reloads the
 * raw expenses. A delete removes the row first and the file second.
 */
#include "expense_action_controller.h"

#include "nv/backend/error.h"

#include <exception>

namespace nv {

const QString ExpenseActionController::kCannotAdd =
    QStringLiteral("You do not have permission to add expenses in this studio.");
const QString ExpenseActionController::kCannotEdit =
    QStringLiteral("You do not have permission to edit expenses in this studio.");
const QString ExpenseActionController::kCannotDelete =
    QStringLiteral("You do not have permission to delete expenses.");

namespace {

// Returns the id trimmed. A missing or blank id gives none, which makes the expense general.
std::optional<QString> trimmedOrNone(const std::optional<QString>& id) {
    if (!id || id->trimmed().isEmpty()) return std::nullopt;
    return id->trimmed();
}

// A receipt counts only if it is present and has a non-empty file name.
bool hasFile(const std::optional<ReceiptFile>& r) { return r && !r->fileName.isEmpty(); }

// Whether a failed row write may still have been stored: the request went out and no answer
// came back (time-out, lost connection). A new receipt is then kept, since the stored row
// may point at it; after a refusal it is unreferenced and goes.
bool mayHaveBeenStored(const std::exception_ptr& failure) {
    try {
        // The exception is rethrown to inspect its type. Other BackendError kinds and every other
        // exception type count as a refusal.
        std::rethrow_exception(failure);
    } catch (const backend::BackendError& e) {
        return e.kind() == backend::ErrorKind::Timeout || e.kind() == backend::ErrorKind::Connection;
    } catch (...) {
        return false;
    }
}

QCoro::Task<QString> upload(ReceiptStorageService& receipts, const ReceiptFile& file, const QString& studio) {
    // Copies the file into the coroutine frame before suspending, so the upload does not depend on
    // the caller's object living until it finishes.
    const ReceiptFile f = file;
    co_return co_await receipts.uploadReceipt(f.bytes, f.fileName, f.filePath, studio);
}

} // namespace

ExpenseActionController::ExpenseActionController(const CurrentWorkspaceValue& currentWorkspace,
                                                 ExpensesState& expenses, QObject* parent)
    : ActionController(parent), current_(currentWorkspace), expenses_(expenses) {}

QCoro::Task<bool> ExpenseActionController::createExpense(ExpenseInput input,
                                                         std::optional<ReceiptFile> receipt) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // The rights are checked before anything is uploaded.
        if (!studio.canAddExpense()) throw AppError(kCannotAdd);
        const auto repo = requireRepository(expenses_.repository);
        const auto receipts = requireRepository(expenses_.receipts);
        std::optional<QString> uploaded;
        if (hasFile(receipt)) uploaded = co_await upload(*receipts, *receipt, studio.id);

        ExpenseModel e;
        e.workspaceId = studio.id;
        // Unlike updateExpense, the ids are stored exactly as given, without trimming.
        e.projectId = input.projectId;
        e.employeeId = input.employeeId;
        e.amount = input.amount;
        e.date = input.date;
        e.category = input.category;
        e.description = input.description.trimmed();
        e.paymentMethod = input.paymentMethod;
        e.receiptUrl = uploaded;
        e.createdAt = QDateTime::currentDateTime();
        // The failure is kept and handled outside the catch, because co_await is not allowed
        // inside a handler.
        std::exception_ptr failure;
        try {
            co_await repo->createExpense(e);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (uploaded && !mayHaveBeenStored(failure))
                co_await receipts->deleteReceipt(*uploaded, studio.id);
            // The original error is rethrown after cleanup, so run still sees the failure.
            std::rethrow_exception(failure);
        }
    });
}

QCoro::Task<bool> ExpenseActionController::updateExpense(ExpenseModel existing, ExpenseInput input,
                                                         std::optional<ReceiptFile> receipt,
                                                         bool removeReceipt) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.canAddExpense()) throw AppError(kCannotEdit);
        const auto repo = requireRepository(expenses_.repository);
        const auto receipts = requireRepository(expenses_.receipts);
        const std::optional<QString> old =
            existing.receiptUrl && !existing.receiptUrl->isEmpty() ? existing.receiptUrl : std::nullopt;
        std::optional<QString> uploaded;
        // Uploads under the expense's own studio id, which is also used for every deletion in this
        // action.
        if (hasFile(receipt)) uploaded = co_await upload(*receipts, *receipt, existing.workspaceId);

        ExpenseModel e = existing;
        e.projectId = trimmedOrNone(input.projectId);
        // The project may have changed, so any attached name is dropped.
        e.projectName.reset();
        // A missing employee id keeps the existing one, so an update cannot clear it.
        if (input.employeeId) e.employeeId = input.employeeId;
        e.amount = input.amount;
        e.date = input.date;
        e.category = input.category;
        e.description = input.description.trimmed();
        e.paymentMethod = input.paymentMethod;
        // A new upload takes precedence. Otherwise the removal flag clears the address. Otherwise
        // the address is kept.
        e.receiptUrl = uploaded ? uploaded : (removeReceipt ? std::nullopt : existing.receiptUrl);
        std::exception_ptr failure;
        try {
            co_await repo->updateExpense(e);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The row still points at the old file; only the new upload goes.
            if (uploaded && !mayHaveBeenStored(failure))
                co_await receipts->deleteReceipt(*uploaded, existing.workspaceId);
            std::rethrow_exception(failure);
        }
        // Runs only after a successful write, and only when the address changed, meaning the file
        // was replaced or removed.
        if (old && e.receiptUrl != old) co_await receipts->deleteReceipt(*old, existing.workspaceId);
        expenses_.rawExpenses.reload();
    });
}

QCoro::Task<bool> ExpenseActionController::deleteExpense(ExpenseModel expense) {
    // Keyed by the expense, so its row shows its own busy state.
    return run(expense.id, [=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.canDeleteExpense()) throw AppError(kCannotDelete);
        const auto repo = requireRepository(expenses_.repository);
        // The row goes first. If the receipt service is unavailable, the file is left in place and
        // the deletion still succeeds, whereas create and update require the service.
        co_await repo->deleteExpense(expense.id);
        // File failures are logged by the service and do not undo the deletion.
        if (expense.receiptUrl && !expense.receiptUrl->isEmpty())
            if (const auto receipts = expenses_.receipts.peek())
                co_await receipts->deleteReceipt(*expense.receiptUrl, expense.workspaceId);
    });
}

} // namespace nv
