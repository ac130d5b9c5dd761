#pragma once

#include "features/expenses/data/expense_repository.h"
#include "features/expenses/data/receipt_storage_service.h"
#include "features/projects/presentation/projects_state.h"

namespace nv {

// The expenses of the current studio: the live list (latest date first; loading
// without a studio), with project names, the list filters, the filtered list and its
// figures. The search text and the category filter live for the whole run; the project
// filter returns to none when another studio becomes current.
class ExpensesState : public QObject {
    Q_OBJECT
public:
    ExpensesState(ClientValue& client, state::Readable<QString>& workspaceId, ProjectsState& projects,
                  QObject* parent = nullptr);

    state::Derived<std::shared_ptr<ExpenseRepository>> repository;
    state::Derived<std::shared_ptr<ReceiptStorageService>> receipts;
    StudioRecordList<ExpenseModel> rawExpenses;                      // rawExpensesStreamProvider
    state::Derived<state::AsyncValue<QList<ExpenseModel>>> expenses; // with project names
    state::Value<QString> searchQuery;
    state::Value<std::optional<QString>> categoryFilter;
    state::Value<std::optional<QString>> projectFilter; // a project id or "__general__"
    state::Derived<ExpenseSearchIndex> searchIndex;     // the listed expenses' search texts
    state::Derived<QList<ExpenseModel>> filteredExpenses;
    state::Derived<ExpenseSummaryStats> summary;

    static const StudioRowStream::Shape kStreamShape;
};

} // namespace nv
