#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/projects/presentation/projects_state.h"
#include "features/revenues/presentation/revenue_action_controller.h"

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace nv {

class DateField;
class LabeledField;
class MoneyField;
class OptionComboBox;
class StudioDropdownOptionsNotifier;
struct CustomDropdownOption;

// The form of a new or edited revenue: amount, collection date, source (the studio's
// source list; a stored source outside it stays selectable) and the project it belongs
// to, or general studio income. A refused or failed save shows the controller's text in
// the form.
class RevenueFormDialog : public FormDialog {
    Q_OBJECT
public:
    RevenueFormDialog(std::optional<RevenueModel> existing, RevenueActionController& actions,
                      ProjectsState& projects, const CurrentWorkspaceValue& currentWorkspace,
                      StudioDropdownOptionsNotifier& options, QWidget* parent = nullptr);

    bool isEditing() const { return existing_.has_value(); }
    LabeledField* amountField() const { return amountField_; }
    MoneyField* amount() const { return amount_; }
    DateField* dateField() const { return date_; }
    OptionComboBox* sourceBox() const { return source_; }
    QPushButton* addSourceButton() const { return addSource_; } // null without canManage
    QComboBox* projectBox() const { return project_; }
    QProgressBar* projectsLoading() const { return projectsLoading_; }
    QLabel* projectsError() const { return projectsError_; }
    // The project the revenue will belong to (none: general studio income).
    std::optional<QString> projectId() const { return projectId_; }

protected:
    bool validate() override;

private:
    QWidget* buildDateAndSource(const WorkspaceModel* studio);
    QWidget* buildProject();
    void showSourceOptions();
    void showProjects();
    void openAddSource();
    QCoro::Task<> addSource(CustomDropdownOption option);
    QCoro::Task<bool> save();

    std::optional<RevenueModel> existing_;
    RevenueActionController& actions_;
    ProjectsState& projects_;
    StudioDropdownOptionsNotifier& options_;
    LabeledField* amountField_ = nullptr;
    MoneyField* amount_ = nullptr;
    DateField* date_ = nullptr;
    OptionComboBox* source_ = nullptr;
    QPushButton* addSource_ = nullptr;
    QComboBox* project_ = nullptr;
    QProgressBar* projectsLoading_ = nullptr;
    QLabel* projectsError_ = nullptr;
    std::optional<QString> projectId_;
};

} // namespace nv
