/*
 * Lets owners and partners set the current studio's starting balance through the injected studio
 * update. Each refusal is thrown as an AppError inside the job given to run(). The checks run in a
 * fixed order: studio, role, amount, then the presence of the update function.
 */
#include "studio_treasury_action_controller.h"

#include "core/errors.h"

#include <cmath>

namespace nv {

const QString StudioTreasuryActionController::kNoActiveWorkspace =
    QStringLiteral("No active workspace selected.");
const QString StudioTreasuryActionController::kNotAllowed =
    QStringLiteral("Only studio owners and partners can update treasury capital.");
const QString StudioTreasuryActionController::kUpdateFailed =
    QStringLiteral("Failed to update starting treasury in database.");
const QString StudioTreasuryActionController::kInvalidAmount =
    QStringLiteral("The starting balance must be a finite number.");

StudioTreasuryActionController::StudioTreasuryActionController(
    state::Readable<std::optional<WorkspaceModel>>& currentWorkspace, UpdateStudio updateStudio,
    QObject* parent)
    : state::ActionController(parent), currentWorkspace_(currentWorkspace),
      updateStudio_(std::move(updateStudio)) {}

QCoro::Task<bool> StudioTreasuryActionController::updateStartingBalance(double amount) {
    return run([this, amount]() -> QCoro::Task<> {
        // This reads the current studio at the moment the job runs, not when it is created.
        const std::optional<WorkspaceModel> studio = currentWorkspace_.valueOr(std::nullopt);
        if (!studio) throw AppError(kNoActiveWorkspace);
        if (!studio->isOwner() && !studio->isPartner()) throw AppError(kNotAllowed);
        // JSON has no infinity or NaN: such a value would be written as null.
        if (!std::isfinite(amount)) throw AppError(kInvalidAmount);
        // An empty update function is reported with the same message as a failed write.
        if (!updateStudio_) throw AppError(kUpdateFailed);
        // The studio's own currency and name are sent back unchanged, so only the balance differs.
        const bool ok = co_await updateStudio_(studio->currencyCode, studio->studioName, studio->id, amount);
        if (!ok) throw AppError(kUpdateFailed);
    });
}

} // namespace nv
