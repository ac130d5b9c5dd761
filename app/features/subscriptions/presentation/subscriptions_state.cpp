/*
 * Builds the subscriptions state as a chain of derived values. The repository follows the client,
 * and the live row stream feeds the raw list. Project names are then attached to each
 * subscription, the filters narrow that list for the current studio, and the summary is computed
 * from the filtered list and the day held in `today`. Each derived value is recomputed from the
 * observables passed after its lambda, so a change of studio, filter or project names flows down
 * the chain to the summary.
 */
#include "subscriptions_state.h"

namespace nv {

const StudioRowStream::Shape SubscriptionsState::kStreamShape{QStringLiteral("subscriptions"),
                                                              QStringLiteral("created_at"), false};

SubscriptionsState::SubscriptionsState(ClientValue& client, state::Readable<QString>& workspaceId,
                                       ProjectsState& projects, QObject* parent)
    : QObject(parent), repository(
                           [](const std::shared_ptr<backend::SupabaseClient>& c) {
                               // A null client gives a null repository, so users of `repository`
                               // must check it before calling it.
                               return c ? std::make_shared<SubscriptionRepository>(c)
                                        : std::shared_ptr<SubscriptionRepository>();
                           },
                           &client),
      rawSubscriptions(kStreamShape, client, workspaceId,
                       [](const QJsonObject& row) { return SubscriptionModel::fromMap(row); },
                       {.emptyWithoutStudio = false, .dropDuplicateIds = true}),
      subscriptions(
          [](const state::AsyncValue<QList<SubscriptionModel>>& raw, const ProjectNames& names) {
              return raw.map([&](const QList<SubscriptionModel>& list) {
                  // With no project names loaded, the list passes through as it is and is not
                  // copied.
                  if (names.isEmpty()) return list;
                  QList<SubscriptionModel> out = list;
                  for (SubscriptionModel& s : out) s.projectNames = names; // one shared table
                  return out;
              });
          },
          &rawSubscriptions.list, &projects.projectNames),
      filteredSubscriptions(
          [](const QString& studio, const state::AsyncValue<QList<SubscriptionModel>>& list,
             const QString& query, const std::optional<QString>& cycle,
             const std::optional<QString>& allocation) {
              const auto* rows = list.value();
              // Without a studio, or while the list holds no value, the filtered list is empty
              // rather than showing earlier rows.
              if (studio.isEmpty() || !rows) return QList<SubscriptionModel>();
              return filterSubscriptions(*rows, studio, SubscriptionFilter{query, cycle, allocation});
          },
          &workspaceId, &subscriptions, &searchQuery, &cycleFilter, &allocationFilter),
      summary([](const QList<SubscriptionModel>& list,
                 const QDate& day) { return SubscriptionSummaryStats::of(list, day); },
              &filteredSubscriptions, &today) {
    // The allocation filter may hold a project id of the previous studio, which would match
    // nothing in the new one, so it is reset to none on every studio change.
    connect(&workspaceId, &state::Observable::changed, this, [this] { allocationFilter.set(std::nullopt); });
}

} // namespace nv
