#pragma once

#include "features/finance/presentation/finance_state.h"

#include <QDialog>

class QVBoxLayout;

namespace nv {

// One project's finances: true cost, revenue and net result, the cost breakdown (direct,
// studio overhead share, subscriptions), budget use and break-even progress. Follows the
// project metrics while open (a spinner while the project has no entry). At most 680 px wide, scrolling.
class ProjectFinanceDialog : public QDialog {
    Q_OBJECT
public:
    ProjectFinanceDialog(FinanceState& finance,
                         state::Readable<std::optional<WorkspaceModel>>& currentWorkspace, QString projectId,
                         QWidget* parent = nullptr);

    // Opens the dialog over `context`'s window (deleted when closed).
    static ProjectFinanceDialog* show(FinanceState& finance,
                                      state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                                      const QString& projectId, QWidget* context);

    void refresh();
    bool isWaiting() const { return waiting_; }
    // The text of a named label inside the dialog ("" when absent), for tests.
    QString textOf(const QString& objectName) const;

private:
    FinanceState& finance_;
    state::Readable<std::optional<WorkspaceModel>>& workspace_;
    QString projectId_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_;
    bool waiting_ = true;
};

} // namespace nv
