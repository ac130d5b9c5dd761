#pragma once

#include "features/revenues/domain/revenue_model.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Reads and writes the table "revenues". Backend errors pass through; an update or
// delete that the backend refuses or that changes no row fails (NoRowsAffected).
class RevenueRepository {
public:
    explicit RevenueRepository(std::shared_ptr<backend::SupabaseClient> client);

    QCoro::Task<> createRevenue(RevenueModel revenue);
    QCoro::Task<> updateRevenue(RevenueModel revenue);
    QCoro::Task<> deleteRevenue(QString id);

    static const QString kTable; // "revenues"

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
