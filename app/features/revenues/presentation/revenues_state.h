#pragma once

#include "features/projects/presentation/projects_state.h"
#include "features/revenues/data/revenue_repository.h"

namespace nv {

// The revenues of the current studio: the live list (latest date first; loading
// without a studio), with project names, the list filters, the filtered list and its
// figures. The search text and the source filter live for the whole run; the project
// filter returns to none when another studio becomes current.
class RevenuesState : public QObject {
    Q_OBJECT
public:
    RevenuesState(ClientValue& client, state::Readable<QString>& workspaceId, ProjectsState& projects,
                  QObject* parent = nullptr);

    state::Readable<QString>& workspaceId;
    state::Derived<std::shared_ptr<RevenueRepository>> repository;
    StudioRecordList<RevenueModel> rawRevenues;                      // rawRevenuesStreamProvider
    state::Derived<state::AsyncValue<QList<RevenueModel>>> revenues; // with project names
    state::Value<QString> searchQuery;
    state::Value<std::optional<QString>> sourceFilter;
    state::Value<std::optional<QString>> projectFilter; // a project id or "__general__"
    state::Derived<QList<RevenueModel>> filteredRevenues;
    state::Derived<RevenueSummaryStats> summary;

    static const StudioRowStream::Shape kStreamShape;
};

} // namespace nv
