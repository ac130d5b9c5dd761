#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/projects/domain/project_model.h"
#include "features/projects/presentation/project_action_controller.h"

#include <optional>

class QPushButton;

namespace nv {

class Chip;
class DateField;
class LabeledField;
class MoneyField;
class OptionComboBox;
class StudioDropdownOptionsNotifier;
struct CustomDropdownOption;

// The form of a new project or of one being edited: name, stage (the studio's stage
// list; a stored stage outside it stays selectable), budget, target release month and
// platforms. "Ekle" beside the stage (for managers) adds a stage to the studio's list
// and selects it.
class ProjectFormDialog : public FormDialog {
    Q_OBJECT
public:
    ProjectFormDialog(std::optional<ProjectModel> project, ProjectActionController& actions,
                      const CurrentWorkspaceValue& currentWorkspace, StudioDropdownOptionsNotifier& options,
                      QWidget* parent = nullptr);

    // The ten platforms offered as chips, in order.
    static const QStringList& platformChoices();
    // The budget field's text: a comma or a point as decimal separator; blank or
    // unreadable text is 0.
    static double parseBudget(const QString& text);
    // How an edited project's budget is shown: a whole number, empty when not above 0.
    static QString budgetText(double budget);

    bool isEditing() const { return project_.has_value(); }
    LabeledField* nameField() const { return name_; }
    OptionComboBox* statusBox() const { return status_; }
    QPushButton* addStatusButton() const { return addStatus_; } // null without canManage
    MoneyField* budgetField() const { return budget_; }
    DateField* releaseField() const { return release_; }
    QList<Chip*> platformChips() const { return chips_; }
    QStringList selectedPlatforms() const { return platforms_; }

    // The project the form would save (a new one for `workspaceId`, or the edited one changed).
    ProjectModel buildProject(const QString& workspaceId) const;

protected:
    bool validate() override;

private:
    QWidget* buildStageAndBudget(const WorkspaceModel* studio);
    QWidget* buildPlatforms();
    void showStatusOptions();
    void openAddStatus();
    QCoro::Task<> addStatus(CustomDropdownOption option);
    QCoro::Task<bool> save();

    std::optional<ProjectModel> project_;
    ProjectActionController& actions_;
    const CurrentWorkspaceValue& current_;
    StudioDropdownOptionsNotifier& options_;
    LabeledField* name_ = nullptr;
    OptionComboBox* status_ = nullptr;
    QPushButton* addStatus_ = nullptr;
    MoneyField* budget_ = nullptr;
    DateField* release_ = nullptr;
    QList<Chip*> chips_;
    QStringList platforms_;
};

} // namespace nv
