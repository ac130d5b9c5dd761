/*
 * Carries out creating, updating and deleting a subscription for the current workspace. Each
 * operation is handed to run as a coroutine. The coroutine resolves the workspace, checks the
 * member's rights, throwing an AppError with a permission message if they are missing, and then
 * calls the repository. Update and delete reload the raw subscription list afterwards, while
 * create does not. The screen reads status.error when one of these returns false.
 */
#include "subscription_action_controller.h"

namespace nv {

const QString SubscriptionActionController::kCannotManage =
    QStringLiteral("You do not have permission to manage subscriptions.");
const QString SubscriptionActionController::kCannotEdit =
    QStringLiteral("You do not have permission to edit subscriptions.");
const QString SubscriptionActionController::kCannotDelete =
    QStringLiteral("You do not have permission to delete subscriptions.");

namespace {
// Only the name is trimmed, and the other input fields are copied as given. The id, workspaceId,
// createdAt and projectNames are left unchanged.
void apply(SubscriptionModel& s, const SubscriptionInput& in) {
    s.name = in.name.trimmed();
    s.amount = in.amount;
    s.billingCycle = in.billingCycle;
    s.sharedAcrossProjects = in.sharedAcrossProjects;
    s.startDate = in.startDate;
}
} // namespace

SubscriptionActionController::SubscriptionActionController(const CurrentWorkspaceValue& currentWorkspace,
                                                           SubscriptionsState& subscriptions, QObject* parent)
    : ActionController(parent), current_(currentWorkspace), subscriptions_(subscriptions) {}

QCoro::Task<bool> SubscriptionActionController::createSubscription(SubscriptionInput input) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.canAddExpense()) throw AppError(kCannotManage);
        const auto repo = requireRepository(subscriptions_.repository);
        SubscriptionModel s;
        s.workspaceId = studio.id;
        apply(s, input);
        // The id stays empty here, since the subscription has not been stored yet.
        s.createdAt = QDateTime::currentDateTime();
        co_await repo->createSubscription(s);
    });
}

QCoro::Task<bool> SubscriptionActionController::updateSubscription(SubscriptionModel existing,
                                                                   SubscriptionInput input) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.canAddExpense()) throw AppError(kCannotEdit);
        const auto repo = requireRepository(subscriptions_.repository);
        // Starting from a copy of the existing subscription keeps its id, workspace and creation
        // time.
        SubscriptionModel s = existing;
        apply(s, input);
        co_await repo->updateSubscription(s);
        subscriptions_.rawSubscriptions.reload();
    });
}

QCoro::Task<bool> SubscriptionActionController::deleteSubscription(SubscriptionModel subscription) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // Delete is allowed for members with the delete-expense right, and for owner or partner
        // roles even without it.
        if (!studio.canDeleteExpense() && studio.role != u"owner" && studio.role != u"partner")
            throw AppError(kCannotDelete);
        const auto repo = requireRepository(subscriptions_.repository);
        co_await repo->deleteSubscription(subscription.id);
        // The list is reloaded so the deleted row disappears from the derived values.
        subscriptions_.rawSubscriptions.reload();
    });
}

} // namespace nv
