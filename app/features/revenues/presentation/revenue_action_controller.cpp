/*
 * Runs the create, update and delete actions on revenues for the current studio, each inside run
 * so the caller gets a bool. Every action first requires a studio and a repository and checks the
 * studio's rights before writing; update and delete reload the raw list after the write.
 */
#include "revenue_action_controller.h"

namespace nv {

const QString RevenueActionController::kCannotRecord =
    QStringLiteral("You do not have permission to record revenue.");
const QString RevenueActionController::kCannotEdit =
    QStringLiteral("You do not have permission to edit revenue.");
const QString RevenueActionController::kCannotDelete =
    QStringLiteral("You do not have permission to delete revenue entries.");

namespace {
// An absent or blank id becomes none and the rest is trimmed: " p1 " gives "p1", "  " gives none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& id) {
    if (!id || id->trimmed().isEmpty()) return std::nullopt;
    return id->trimmed();
}
} // namespace

RevenueActionController::RevenueActionController(const CurrentWorkspaceValue& currentWorkspace,
                                                 RevenuesState& revenues, QObject* parent)
    : ActionController(parent), current_(currentWorkspace), revenues_(revenues) {}

QCoro::Task<bool> RevenueActionController::createRevenue(double amount, QDateTime date,
                                                         std::optional<QString> projectId, QString source) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.canAddRevenue()) throw AppError(kCannotRecord);
        const auto repo = requireRepository(revenues_.repository);
        RevenueModel r;
        r.workspaceId = studio.id;
        r.projectId = trimmedOrNone(projectId);
        r.amount = amount;
        r.date = date;
        r.source = source;
        // toMap sends neither id nor createdAt, so these fields only fill the in-memory model.
        r.createdAt = QDateTime::currentDateTime();
        co_await repo->createRevenue(r);
    });
}

QCoro::Task<bool> RevenueActionController::updateRevenue(RevenueModel existing, double amount, QDateTime date,
                                                         std::optional<QString> projectId, QString source) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // Editing needs the same right as adding; only the refusal text differs.
        if (!studio.canAddRevenue()) throw AppError(kCannotEdit);
        const auto repo = requireRepository(revenues_.repository);
        RevenueModel r = existing;
        r.projectId = trimmedOrNone(projectId);
        // The cached name may belong to the previous project; the reloaded list joins in the
        // current one.
        r.projectName.reset();
        r.amount = amount;
        r.date = date;
        r.source = source;
        co_await repo->updateRevenue(r);
        // A failed write throws before this line, so the list is re-read only after a successful
        // update.
        revenues_.rawRevenues.reload();
    });
}

QCoro::Task<bool> RevenueActionController::deleteRevenue(RevenueModel revenue) {
    return run([=, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // Roles are compared as exact text; any other role, including a differently cased one, is
        // refused.
        if (studio.role != u"owner" && studio.role != u"partner") throw AppError(kCannotDelete);
        const auto repo = requireRepository(revenues_.repository);
        co_await repo->deleteRevenue(revenue.id);
        revenues_.rawRevenues.reload();
    });
}

} // namespace nv
