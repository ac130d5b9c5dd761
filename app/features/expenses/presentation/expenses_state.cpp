/*
 * Builds the expenses state as a chain of derived values. The client feeds the repository and the
 * receipt storage, and the studio's row stream feeds the raw list. Project names are joined into
 * that list, and a search index is built over the result. The filters narrow the index to the
 * filtered list, and the summary figures are computed from the filtered list. A change of studio
 * clears only the project filter.
 */
#include "expenses_state.h"

namespace nv {

const StudioRowStream::Shape ExpensesState::kStreamShape{QStringLiteral("expenses"), QStringLiteral("date"),
                                                         false};

ExpensesState::ExpensesState(ClientValue& client, state::Readable<QString>& workspaceId,
                             ProjectsState& projects, QObject* parent)
    : QObject(parent),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              // Without a client the repository is null, so callers must check it before use; the
              // receipt storage below follows the same rule.
              return c ? std::make_shared<ExpenseRepository>(c) : std::shared_ptr<ExpenseRepository>();
          },
          &client),
      receipts(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              return c ? std::make_shared<ReceiptStorageService>(c)
                       : std::shared_ptr<ReceiptStorageService>();
          },
          &client),
      rawExpenses(kStreamShape, client, workspaceId, &ExpenseModel::fromMap, {}),
      expenses(
          [](const state::AsyncValue<QList<ExpenseModel>>& raw, const ProjectNames& names) {
              return withProjectNames(
                  raw, names, [](const ExpenseModel& e) { return e.projectId; },
                  [](const ExpenseModel& e, const QString& name) { return e.withProjectName(name); });
          },
          &rawExpenses.list, &projects.projectNames),
      searchIndex(
          [](const state::AsyncValue<QList<ExpenseModel>>& list) {
              const auto* rows = list.value();
              // While the list is loading or failed there are no rows, so the index is built empty
              // and the filtered list and summary come out empty too.
              return rows ? ExpenseSearchIndex(*rows) : ExpenseSearchIndex();
          },
          &expenses),
      filteredExpenses(
          [](const QString& studio, const ExpenseSearchIndex& index, const QString& query,
             const std::optional<QString>& category, const std::optional<QString>& project) {
              // With no current studio the filtered list is empty, whatever the filters hold.
              if (studio.isEmpty()) return QList<ExpenseModel>();
              return filterExpenses(index, studio, ExpenseFilter{query, category, project});
          },
          &workspaceId, &searchIndex, &searchQuery, &categoryFilter, &projectFilter),
      summary([](const QList<ExpenseModel>& list) { return ExpenseSummaryStats::of(list); },
              &filteredExpenses) {
    connect(&workspaceId, &state::Observable::changed, this, [this] { projectFilter.set(std::nullopt); });
}

} // namespace nv
