#pragma once

#include "features/subscriptions/presentation/subscriptions_state.h"
#include "features/workspace/presentation/current_workspace.h"

#include "core/state/action_controller.h"

namespace nv {

// The values of the subscription form.
struct SubscriptionInput {
    double amount = 0;
    QString billingCycle;
    QString name;
    QStringList sharedAcrossProjects;
    QDateTime startDate;
};

// Creates, changes and deletes the current studio's subscriptions (guarded by the
// expense rights). An update or delete re-reads the list afterwards.
class SubscriptionActionController : public state::ActionController {
    Q_OBJECT
public:
    SubscriptionActionController(const CurrentWorkspaceValue& currentWorkspace,
                                 SubscriptionsState& subscriptions, QObject* parent = nullptr);

    QCoro::Task<bool> createSubscription(SubscriptionInput input);
    QCoro::Task<bool> updateSubscription(SubscriptionModel existing, SubscriptionInput input);
    // canDeleteExpense, or the role "owner" or "partner" (exactly).
    QCoro::Task<bool> deleteSubscription(SubscriptionModel subscription);

    static const QString kCannotManage; // "You do not have permission to manage subscriptions."
    static const QString kCannotEdit;   // "You do not have permission to edit subscriptions."
    static const QString kCannotDelete; // "You do not have permission to delete subscriptions."

private:
    const CurrentWorkspaceValue& current_;
    SubscriptionsState& subscriptions_;
};

} // namespace nv
