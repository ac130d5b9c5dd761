#pragma once

#include "core/widgets/list/record_table_model.h"
#include "features/projects/presentation/projects_state.h"
#include "features/revenues/presentation/revenue_action_controller.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace nv {

class ChipStrip;
class ConfirmDialog;
class CsvWriter;
class FilterBar;
class RecordListView;
class RevenueFormDialog;
class StateView;
class StudioDropdownOptionsNotifier;
class SummaryCard;

// The revenues destination: the header with "Yeni Gelir Ekle", three figures over the
// filtered list, the search, project and source filters, the CSV export and the list
// with its edit and delete actions. Green is its accent. A member who may not view
// revenues sees the header alone.
class RevenuesScreen : public QWidget {
    Q_OBJECT
public:
    RevenuesScreen(RevenuesState& revenues, RevenueActionController& actions, ProjectsState& projects,
                   const CurrentWorkspaceValue& currentWorkspace, StudioDropdownOptionsNotifier& options,
                   QWidget* parent = nullptr);

    StateView* pageStates() const { return pageStates_; }
    QPushButton* newRevenueButton() const { return newButton_; }
    QWidget* viewArea() const { return viewArea_; }
    QList<SummaryCard*> summaryCards() const { return summary_; }
    FilterBar* filterBar() const { return filters_; }
    QComboBox* projectFilter() const { return projectFilter_; }
    ChipStrip* sourceStrip() const { return sources_; }
    RecordListView* list() const { return list_; }
    const RecordTableModel<RevenueModel>& model() const { return model_; }
    // The row actions shown ("edit", "delete").
    QStringList rowActions() const;

    RevenueFormDialog* openRevenueForm(const std::optional<RevenueModel>& existing = std::nullopt);
    ConfirmDialog* confirmDelete(const RevenueModel& revenue);
    // The filtered list as the CSV export writes it.
    CsvWriter csvTable() const;

private:
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildFilters();
    QWidget* buildList();
    void setColumns();
    void refresh();
    void showSummary();
    void refreshProjects();
    void refreshRights();
    void fitList();
    WorkspaceModel studio() const;
    QCoro::Task<> deleteRevenue(RevenueModel revenue);

    RevenuesState& revenues_;
    RevenueActionController& actions_;
    ProjectsState& projects_;
    const CurrentWorkspaceValue& current_;
    StudioDropdownOptionsNotifier& options_;
    RecordTableModel<RevenueModel> model_;
    StateView* pageStates_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QWidget* viewArea_ = nullptr;
    QList<SummaryCard*> summary_;
    FilterBar* filters_ = nullptr;
    QComboBox* projectFilter_ = nullptr;
    ChipStrip* sources_ = nullptr;
    RecordListView* list_ = nullptr;
    QStringList rowActions_;
};

} // namespace nv
