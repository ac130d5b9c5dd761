/*
 * Turns revenue models into insert, update and delete calls on the "revenues" table through the
 * shared backend client; each call awaits its request and returns nothing.
 */
#include "revenue_repository.h"

#include <nv/backend/supabase_client.h>

namespace nv {

const QString RevenueRepository::kTable = QStringLiteral("revenues");

RevenueRepository::RevenueRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

QCoro::Task<> RevenueRepository::createRevenue(RevenueModel revenue) {
    const QJsonObject row = revenue.toMap();
    co_await client_->from(kTable).insert(row).execute();
}

QCoro::Task<> RevenueRepository::updateRevenue(RevenueModel revenue) {
    const QJsonObject values = revenue.toMap();
    // The row to change is picked by id; toMap sends no id, so the stored id itself never changes.
    const auto query = client_->from(kTable).update(values).eq(QStringLiteral("id"), revenue.id);
    co_await query.execute();
}

QCoro::Task<> RevenueRepository::deleteRevenue(QString id) {
    const auto query = client_->from(kTable).remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}

} // namespace nv
