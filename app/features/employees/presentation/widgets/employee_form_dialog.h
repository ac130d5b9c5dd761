#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/employees/domain/employee_model.h"
#include "features/projects/domain/project_model.h"
#include "features/workspace/domain/custom_dropdown_option.h"
#include "features/workspace/domain/dropdown_type.h"
#include "features/workspace/domain/workspace_member_model.h"
#include "features/workspace/presentation/current_workspace.h"

#include "core/state/async_value.h"

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace nv {

class LabeledField;
class OptionComboBox;

// Creates or edits one employee: name and title, department and employment type (the
// studio's option lists), salary with the employer's burden and their monthly total,
// payment day and method, the project that bears the cost or the studio-overhead switch,
// IBAN, status, the linked studio member and notes. A stored value that matches no entry
// (a deleted option or project, the payment method "Bank Transfer", a member who left)
// stays selected as a temporary entry and is saved unchanged.
class EmployeeFormDialog : public FormDialog {
    Q_OBJECT
public:
    struct Sources {
        const CurrentWorkspaceValue* studio = nullptr;
        const state::Readable<state::AsyncValue<QList<ProjectModel>>>* projects = nullptr;
        const state::Readable<state::AsyncValue<QList<WorkspaceMemberModel>>>* members = nullptr;
        std::function<OptionList(DropdownType)> options; // the studio's list of a kind
        const state::Observable* optionsChanged = nullptr;
        std::function<QCoro::Task<bool>(EmployeeModel)> save; // create (empty id) or update
        // Asks for a new option of the kind and stores it; none when cancelled. Null: no "Ekle" links.
        std::function<QCoro::Task<std::optional<CustomDropdownOption>>(DropdownType, QWidget*)> addOption;
    };

    EmployeeFormDialog(Sources sources, std::optional<EmployeeModel> existing, QWidget* parent = nullptr);

    // The fixed payment methods: value and label.
    static const QList<std::pair<QString, QString>>& paymentMethods();
    // The amount input rule: digits first, at most one "." or ",", at most two decimals.
    static bool acceptsAmountText(const QString& text);
    // An amount as the form writes it: up to two decimals, empty for 0 or less.
    static QString amountText(double value);
    // The payment day check: empty when the text is an integer from 1 to 31.
    static QString paymentDayError(const QString& text);

    bool isEditing() const { return existing_.has_value(); }
    QLineEdit* nameEdit() const;
    QLineEdit* roleEdit() const;
    QLineEdit* salaryEdit() const { return salary_; }
    QLineEdit* employerCostEdit() const { return employerCost_; }
    QLineEdit* paymentDayEdit() const { return paymentDay_; }
    QLineEdit* ibanEdit() const { return iban_; }
    QPlainTextEdit* notesEdit() const { return notes_; }
    OptionComboBox* departmentBox() const { return department_; }
    OptionComboBox* typeBox() const { return type_; }
    OptionComboBox* methodBox() const { return method_; }
    OptionComboBox* statusBox() const { return status_; }
    OptionComboBox* projectBox() const { return project_; }
    OptionComboBox* memberBox() const { return member_; }
    QCheckBox* overheadSwitch() const { return overhead_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* projectsMessage() const { return projectsMessage_; }
    QList<QWidget*> addOptionLinks() const { return addLinks_; }
    LabeledField* field(const QString& objectName) const;

    // The record a save sends (after the checks).
    EmployeeModel employee() const;

protected:
    bool validate() override;

private:
    QWidget* buildNames();
    QWidget* buildOptions();
    QWidget* buildSalaryBox();
    QWidget* buildProjectBox();
    QWidget* buildBottom();
    LabeledField* addField(const QString& label, QWidget* input, const QString& name);
    void refreshOptions();
    void refreshProjects();
    void refreshMembers();
    void refreshTotal();
    QCoro::Task<> addOption(DropdownType type, OptionComboBox* target);
    QString currency() const;
    bool canManage() const;

    Sources sources_;
    std::optional<EmployeeModel> existing_;
    LabeledField* name_ = nullptr;
    LabeledField* role_ = nullptr;
    OptionComboBox* department_ = nullptr;
    OptionComboBox* type_ = nullptr;
    QLineEdit* salary_ = nullptr;
    QLineEdit* employerCost_ = nullptr;
    QLineEdit* paymentDay_ = nullptr;
    OptionComboBox* method_ = nullptr;
    QLabel* total_ = nullptr;
    QCheckBox* overhead_ = nullptr;
    QWidget* projectPart_ = nullptr;
    QProgressBar* projectsLoading_ = nullptr;
    QLabel* projectsMessage_ = nullptr;
    LabeledField* projectField_ = nullptr;
    OptionComboBox* project_ = nullptr;
    QLineEdit* iban_ = nullptr;
    OptionComboBox* status_ = nullptr;
    LabeledField* memberField_ = nullptr;
    OptionComboBox* member_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QList<QWidget*> addLinks_;
};

} // namespace nv
