#pragma once

#include "core/widgets/list/record_table_model.h"
#include "features/employees/presentation/employee_action_controller.h"
#include "features/employees/presentation/widgets/employee_form_dialog.h"

#include <QWidget>

class QPushButton;

namespace nv {

class ChipStrip;
class ConfirmDialog;
class FilterBar;
class OptionComboBox;
class PayrollRunDialog;
class RecordListView;
class StudioDropdownOptionsNotifier;
class SummaryCard;
class WorkspaceState;

// The staff destination: cost figures over the whole studio, filters, the list of
// employees and the monthly payroll run. Every change (add, edit, delete, payroll) needs
// canManage; everybody else sees the figures and the list.
class EmployeesScreen : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        WorkspaceState& workspace;
        EmployeesState& employees;
        EmployeeActionController& actions;
        ProjectsState& projects;
        StudioDropdownOptionsNotifier& options;
    };

    explicit EmployeesScreen(Sources sources, QWidget* parent = nullptr);

    enum Column { NameColumn, DepartmentColumn, OwnerColumn, CostColumn, ActionColumn };

    EmployeeFormDialog* openForm(std::optional<EmployeeModel> existing);
    ConfirmDialog* confirmDelete(const EmployeeModel& employee);
    // Opens the payroll dialog with the active employees, or shows the amber notice when
    // there are none (then answers null).
    PayrollRunDialog* startPayroll();
    // The active employees of the live list, in its order.
    QList<EmployeeModel> payrollList() const;

    // Set before opening forms to offer "Ekle" links beside the option lists.
    void
    setAddOption(std::function<QCoro::Task<std::optional<CustomDropdownOption>>(DropdownType, QWidget*)> f) {
        addOption_ = std::move(f);
    }

    QPushButton* payrollButton() const { return payroll_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* exportButton() const { return export_; }
    QList<SummaryCard*> summaryCards() const { return cards_; }
    FilterBar* filterBar() const { return filters_; }
    OptionComboBox* statusFilter() const { return status_; }
    OptionComboBox* typeFilter() const { return type_; }
    ChipStrip* departmentStrip() const { return departments_; }
    RecordListView* list() const { return list_; }
    RecordTableModel<EmployeeModel>& model() { return model_; }
    QStringList rowActionIds() const { return actionIds_; }
    bool mayManage() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildFilters();
    void buildList();
    void setColumns();
    void refreshRights();
    void refreshList();
    void refreshSummary();
    void fitList();
    void onAction(const QString& action, int row);
    QCoro::Task<> deleteNow(QString id);
    std::optional<WorkspaceModel> studio() const;
    QString currency() const;

    Sources s_;
    RecordTableModel<EmployeeModel> model_;
    std::function<QCoro::Task<std::optional<CustomDropdownOption>>(DropdownType, QWidget*)> addOption_;
    QPushButton* payroll_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* export_ = nullptr;
    QList<SummaryCard*> cards_;
    FilterBar* filters_ = nullptr;
    OptionComboBox* status_ = nullptr;
    OptionComboBox* type_ = nullptr;
    ChipStrip* departments_ = nullptr;
    RecordListView* list_ = nullptr;
    QStringList actionIds_;
};

} // namespace nv
