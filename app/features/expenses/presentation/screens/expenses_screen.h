#pragma once

#include "features/expenses/presentation/widgets/expense_form_dialog.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace nv {

class ChipStrip;
class ExpenseTableModel;
class ExpensesState;
class FilterBar;
class OptionComboBox;
class ReceiptSource;
class RecordListView;
class SummaryCard;

// What the expenses destination reads and writes through.
struct ExpensesScreenContext {
    const state::Readable<std::optional<WorkspaceModel>>& workspace;
    ExpensesState& expenses;
    ExpenseActionController& actions;
    ProjectsState& projects;
    EmployeesState& employees;
    StudioDropdownOptionsNotifier& options;
    // Where receipts are read from; default: signed addresses of the expenses' storage service.
    std::function<std::shared_ptr<ReceiptSource>()> receiptSource;
    // The custom option dialog behind the form's "Ekle" links (none hides them).
    std::function<QCoro::Task<std::optional<CustomDropdownOption>>(DropdownType, QWidget*)> addOption;

    ExpenseFormContext formContext() const {
        return {workspace, actions, options, projects, employees, addOption};
    }
};

// The expenses destination: totals, search, project filter, category chips, the filtered
// list with receipt markers and per-row actions, CSV export, and the form, receipt
// preview and delete confirmation opened from it. It binds state to widgets and holds no
// rules of its own: the list is the state's filtered list, handed to the model whole.
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(ExpensesScreenContext context, QWidget* parent = nullptr);
    ~ExpensesScreen() override;

    QPushButton* addButton() const { return add_; }
    SummaryCard* totalCard() const { return total_; }
    SummaryCard* projectCard() const { return direct_; }
    SummaryCard* generalCard() const { return general_; }
    FilterBar* filterBar() const { return filters_; }
    OptionComboBox* projectFilter() const { return projectFilter_; }
    ChipStrip* chips() const { return chips_; }
    RecordListView* list() const { return list_; }
    ExpenseTableModel* model() const { return model_; }
    QPushButton* csvButton() const { return csv_; }
    QWidget* content() const { return content_; }

    ExpenseFormDialog* openForm(std::optional<ExpenseModel> existing);
    QWidget* openReceipt(const ExpenseModel& expense);
    QWidget* confirmDelete(const ExpenseModel& expense);

    static inline const QString kAllProjects = QStringLiteral("__all__");

private:
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildFilters();
    QWidget* buildList();
    void refreshRights();
    void refreshList();
    void refreshSummary();
    void refreshProjects();
    void syncFilters();
    const ExpenseModel* expenseAt(int row) const;
    QString currency() const;
    QCoro::Task<> deleteExpense(ExpenseModel expense);

    ExpensesScreenContext ctx_;
    ExpenseTableModel* model_ = nullptr;
    QPushButton* add_ = nullptr;
    QWidget* content_ = nullptr;
    SummaryCard* total_ = nullptr;
    SummaryCard* direct_ = nullptr;
    SummaryCard* general_ = nullptr;
    FilterBar* filters_ = nullptr;
    OptionComboBox* projectFilter_ = nullptr;
    ChipStrip* chips_ = nullptr;
    QPushButton* csv_ = nullptr;
    RecordListView* list_ = nullptr;
    bool mayAdd_ = false;
    bool mayDelete_ = false;
};

} // namespace nv
