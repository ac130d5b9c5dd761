/*
 * Maps subscription writes onto the backend client: each method builds one query on kTable and
 * awaits its execution. Insert and update send toMap(), which carries no id or created_at, and
 * update and delete match the row by id.
 */
#include "subscription_repository.h"

#include <nv/backend/supabase_client.h>

namespace nv {

const QString SubscriptionRepository::kTable = QStringLiteral("subscriptions");

SubscriptionRepository::SubscriptionRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

QCoro::Task<> SubscriptionRepository::createSubscription(SubscriptionModel subscription) {
    const QJsonObject row = subscription.toMap();
    co_await client_->from(kTable).insert(row).execute();
}

QCoro::Task<> SubscriptionRepository::updateSubscription(SubscriptionModel subscription) {
    const QJsonObject values = subscription.toMap();
    const auto query = client_->from(kTable).update(values).eq(QStringLiteral("id"), subscription.id);
    co_await query.execute();
}

QCoro::Task<> SubscriptionRepository::deleteSubscription(QString id) {
    const auto query = client_->from(kTable).remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}

} // namespace nv
