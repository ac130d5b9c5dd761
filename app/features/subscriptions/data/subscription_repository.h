#pragma once

#include "features/subscriptions/domain/subscription_model.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Reads and writes the table "subscriptions". Backend errors pass through; an update
// or delete that the backend refuses or that changes no row fails (NoRowsAffected).
class SubscriptionRepository {
public:
    explicit SubscriptionRepository(std::shared_ptr<backend::SupabaseClient> client);

    QCoro::Task<> createSubscription(SubscriptionModel subscription);
    QCoro::Task<> updateSubscription(SubscriptionModel subscription);
    QCoro::Task<> deleteSubscription(QString id);

    static const QString kTable; // "subscriptions"

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
