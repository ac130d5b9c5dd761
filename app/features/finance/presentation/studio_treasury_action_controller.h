#pragma once

#include "core/state/action_controller.h"
#include "features/workspace/domain/workspace_model.h"

#include <functional>
#include <optional>

namespace nv {

// Sets the current studio's starting cash reserve, the base of the balance and runway.
// It goes through the studio's own update (name and currency unchanged); the new
// balance then reaches every figure through the studio list. The record streams follow
// the studio's id, so they are not restarted.
class StudioTreasuryActionController : public state::ActionController {
    Q_OBJECT
public:
    // The studio update: (currency code, studio name, studio id, starting balance) ->
    // whether it succeeded. AppState passes WorkspaceActionController::updateWorkspace.
    using UpdateStudio = std::function<QCoro::Task<bool>(QString, QString, QString, double)>;

    StudioTreasuryActionController(state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                                   UpdateStudio updateStudio, QObject* parent = nullptr);

    // Refused without a current studio, for roles other than "owner" and "partner"
    // (exact text) and for an amount that is not a finite number.
    QCoro::Task<bool> updateStartingBalance(double amount);

    static const QString kNoActiveWorkspace; // "No active workspace selected."
    static const QString kNotAllowed;        // "Only studio owners and partners can update treasury capital."
    static const QString kUpdateFailed;      // "Failed to update starting treasury in database."
    static const QString kInvalidAmount;     // "The starting balance must be a finite number."

private:
    state::Readable<std::optional<WorkspaceModel>>& currentWorkspace_;
    UpdateStudio updateStudio_;
};

} // namespace nv
