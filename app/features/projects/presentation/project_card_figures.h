#pragma once

#include "core/state/value.h"

#include <QHash>
#include <QString>

namespace nv {

// The three figures a project card reads from the studio's finances: the budget the
// figures were computed against, everything the project has cost so far, and revenue
// minus that cost.
struct ProjectCardFigures {
    double budget = 0;
    double trueCost = 0;
    double netProfit = 0;
    bool operator==(const ProjectCardFigures&) const = default;
};

// Figures by project id; a project without an entry has no figures yet.
using ProjectFiguresMap = QHash<QString, ProjectCardFigures>;
using ProjectFiguresValue = state::Readable<ProjectFiguresMap>;

// How much of the budget a project has used, as the card shows it.
struct BudgetUse {
    double ratio = 0;  // true cost / budget; 0 without a budget
    bool over = false; // the true cost exceeds a budget above 0
    double overBy = 0; // true cost minus budget when over

    static BudgetUse of(const ProjectCardFigures& f) {
        BudgetUse u;
        if (f.budget > 0) {
            u.ratio = f.trueCost / f.budget;
            u.over = f.trueCost > f.budget;
            if (u.over) u.overBy = f.trueCost - f.budget;
        }
        return u;
    }
    double barFraction() const { return qBound(0.0, ratio, 1.0); }
};

} // namespace nv
