#pragma once

#include "features/workspace/domain/workspace_model.h"

#include <optional>

namespace nv {

// What the signed-in member may do on the expenses destination of the current studio;
// nothing without a studio.
struct ExpenseRights {
    bool view = false;   // the owner, or the "view_expenses" permission
    bool add = false;    // canAddExpense: the add, edit and first-expense buttons
    bool remove = false; // canDeleteExpense: the delete buttons

    static ExpenseRights of(const std::optional<WorkspaceModel>& studio) {
        if (!studio) return {};
        return {studio->isOwner() || studio->permissions.viewExpenses, studio->canAddExpense(),
                studio->canDeleteExpense()};
    }
    bool operator==(const ExpenseRights&) const = default;
};

} // namespace nv
