/*
 * Wires the revenue state graph: the repository follows the client, the raw stream follows client
 * and studio, project names are joined in, and the result is filtered and summed. Each derived
 * value recomputes from the inputs listed after its function.
 */
#include "revenues_state.h"

namespace nv {

// Rows of "revenues", ordered on "date".
const StudioRowStream::Shape RevenuesState::kStreamShape{QStringLiteral("revenues"), QStringLiteral("date"),
                                                         false};

// The raw stream parses each row with fromMap, drops rows that repeat an id, and is not emptied
// when no studio is set.
RevenuesState::RevenuesState(ClientValue& client, state::Readable<QString>& studioId, ProjectsState& projects,
                             QObject* parent)
    : QObject(parent), workspaceId(studioId),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              // No client yields a null repository.
              return c ? std::make_shared<RevenueRepository>(c) : std::shared_ptr<RevenueRepository>();
          },
          &client),
      rawRevenues(kStreamShape, client, studioId,
                  [](const QJsonObject& row) { return RevenueModel::fromMap(row); },
                  {.emptyWithoutStudio = false, .dropDuplicateIds = true}),
      revenues(
          [](const state::AsyncValue<QList<RevenueModel>>& raw, const ProjectNames& names) {
              // Names come from the projects state, matched by each revenue's project id.
              return withProjectNames(
                  raw, names, [](const RevenueModel& r) { return r.projectId; },
                  [](RevenueModel r, const QString& name) {
                      r.projectName = name;
                      return r;
                  });
          },
          &rawRevenues.list, &projects.projectNames),
      filteredRevenues(
          [](const QString& studio, const state::AsyncValue<QList<RevenueModel>>& list, const QString& query,
             const std::optional<QString>& source, const std::optional<QString>& project) {
              const auto* rows = list.value();
              // No studio, or a list still loading or failed, gives an empty list rather than an
              // error.
              if (studio.isEmpty() || !rows) return QList<RevenueModel>();
              return filterRevenues(*rows, studio, RevenueFilter{query, source, project});
          },
          &studioId, &revenues, &searchQuery, &sourceFilter, &projectFilter),
      summary([](const QList<RevenueModel>& list) { return RevenueSummaryStats::of(list); },
              &filteredRevenues) {
    // A project id belongs to one studio, so the project filter is cleared on every studio change.
    connect(&studioId, &state::Observable::changed, this, [this] { projectFilter.set(std::nullopt); });
}

} // namespace nv
