#pragma once

#include "features/projects/presentation/projects_state.h"
#include "features/subscriptions/data/subscription_repository.h"

#include <QDate>

namespace nv {

// The subscriptions of the current studio: the live list (newest first; loading
// without a studio), with the studio's project names, the list filters, the filtered
// list and its figures. The search text and the cycle filter live for the whole run; the
// allocation filter returns to none when another studio becomes current.
class SubscriptionsState : public QObject {
    Q_OBJECT
public:
    SubscriptionsState(ClientValue& client, state::Readable<QString>& workspaceId, ProjectsState& projects,
                       QObject* parent = nullptr);

    state::Derived<std::shared_ptr<SubscriptionRepository>> repository;
    StudioRecordList<SubscriptionModel> rawSubscriptions; // rawSubscriptionsStreamProvider
    state::Derived<state::AsyncValue<QList<SubscriptionModel>>> subscriptions; // with project names
    state::Value<QString> searchQuery;
    state::Value<std::optional<QString>> cycleFilter;      // "monthly" / "yearly"
    state::Value<std::optional<QString>> allocationFilter; // a project id or "__overhead__"
    state::Derived<QList<SubscriptionModel>> filteredSubscriptions;
    // The day the renewal figures count from; screens set it when the day changes.
    state::Value<QDate> today{QDate::currentDate()};
    state::Derived<SubscriptionSummaryStats> summary;

    static const StudioRowStream::Shape kStreamShape;
};

} // namespace nv
