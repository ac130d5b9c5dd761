#pragma once

#include "features/revenues/presentation/revenues_state.h"
#include "features/workspace/presentation/current_workspace.h"

#include "core/state/action_controller.h"

namespace nv {

// Records, changes and deletes the current studio's revenues. Refusals carry the
// texts below; an update or delete re-reads the list afterwards.
class RevenueActionController : public state::ActionController {
    Q_OBJECT
public:
    RevenueActionController(const CurrentWorkspaceValue& currentWorkspace, RevenuesState& revenues,
                            QObject* parent = nullptr);

    // `projectId` trimmed; blank means general studio income.
    QCoro::Task<bool> createRevenue(double amount, QDateTime date, std::optional<QString> projectId,
                                    QString source);
    QCoro::Task<bool> updateRevenue(RevenueModel existing, double amount, QDateTime date,
                                    std::optional<QString> projectId, QString source);
    // Only the roles "owner" and "partner" (exactly) may delete.
    QCoro::Task<bool> deleteRevenue(RevenueModel revenue);

    static const QString kCannotRecord; // "You do not have permission to record revenue."
    static const QString kCannotEdit;   // "You do not have permission to edit revenue."
    static const QString kCannotDelete; // "You do not have permission to delete revenue entries."

private:
    const CurrentWorkspaceValue& current_;
    RevenuesState& revenues_;
};

} // namespace nv
