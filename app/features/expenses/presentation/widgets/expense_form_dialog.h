#pragma once

#include "core/state/value.h"
#include "core/widgets/form/form_dialog.h"
#include "features/expenses/domain/expense_form_rules.h"
#include "features/expenses/domain/expense_model.h"
#include "features/workspace/domain/custom_dropdown_option.h"
#include "features/workspace/domain/workspace_model.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nv {

class DateField;
class EmployeesState;
class IconLabel;
class ExpenseActionController;
class LabeledField;
class MoneyField;
class OptionComboBox;
class ProjectsState;
class StudioDropdownOptionsNotifier;

// What the expense form reads and writes through.
struct ExpenseFormContext {
    const state::Readable<std::optional<WorkspaceModel>>& workspace;
    ExpenseActionController& actions;
    StudioDropdownOptionsNotifier& options;
    ProjectsState& projects;
    EmployeesState& employees;
    // Replaces the studio's option dialog behind "Ekle" (answers the new option, or none
    // when cancelled); "Ekle" shows for members who may manage the studio.
    std::function<QCoro::Task<std::optional<CustomDropdownOption>>(DropdownType, QWidget*)> addOption;
};

// Creates or edits one expense: amount, date, category, payment method, the employee of
// a salary expense, project, description and the receipt file (picked or dropped onto
// the form; jpg, jpeg, png, webp or pdf), with the remove-receipt flag when editing. A
// save that fails, a failed receipt upload included, keeps the form open with the
// reason in its red box.
class ExpenseFormDialog : public FormDialog {
    Q_OBJECT
public:
    // The file chooser, replaceable in tests: answers the chosen path or empty.
    static std::function<QString(QWidget* parent)>& pickFileHook();

    ExpenseFormDialog(ExpenseFormContext context, std::optional<ExpenseModel> existing,
                      QWidget* parent = nullptr);

    using QDialog::show;
    // Opens the form (deleted when closed) and returns at once.
    static ExpenseFormDialog* show(QWidget* parent, ExpenseFormContext context,
                                   std::optional<ExpenseModel> existing);

    bool isEditing() const { return existing_.has_value(); }
    MoneyField* amountField() const { return amount_; }
    DateField* dateField() const { return date_; }
    OptionComboBox* categoryBox() const { return category_; }
    OptionComboBox* paymentBox() const { return payment_; }
    OptionComboBox* employeeBox() const { return employee_; }
    LabeledField* employeeField() const { return employeeField_; }
    OptionComboBox* projectBox() const { return project_; }
    QPlainTextEdit* descriptionEdit() const { return description_; }
    LabeledField* amountLabeled() const { return amountField_; }
    LabeledField* descriptionLabeled() const { return descriptionField_; }
    QPushButton* receiptButton() const { return receiptButton_; }
    QPushButton* categoryAddLink() const { return categoryAdd_; }
    QPushButton* paymentAddLink() const { return paymentAdd_; }
    QProgressBar* projectProgress() const { return projectProgress_; }
    QLabel* projectError() const { return projectError_; }

    expense_form::ReceiptArea receiptArea() const;
    QWidget* receiptBox() const { return receiptBox_; }
    QLabel* receiptBoxText() const { return receiptText_; }
    QPushButton* receiptBoxButton() const { return receiptBoxButton_; }
    bool removeReceiptFlag() const { return removeReceipt_; }
    QString pickedFileName() const { return picked_ ? picked_->fileName : QString(); }
    std::optional<QString> selectedEmployee() const { return employeeId_; }
    std::optional<QString> selectedProject() const;

    // "Fiş / Fatura Ekle": the chooser, then the file is read (what a drop does too).
    void pickReceiptFile();
    void takeReceiptFile(const QString& path);

    static inline const QString kNone = QStringLiteral("__none__");

protected:
    bool validate() override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    struct Picked {
        QString fileName;
        QString filePath;
        QByteArray bytes;
    };

    QWidget* buildAmountAndDate();
    QWidget* buildCategoryAndPayment();
    QWidget* buildEmployee();
    QWidget* buildProject();
    QWidget* buildDescription();
    QWidget* buildReceipt();
    QPushButton* addLink(DropdownType type, OptionComboBox* box);
    void refreshOptions();
    void refreshEmployees();
    void refreshProjects();
    void refreshReceipt();
    void chooseEmployee(const QString& id);
    QCoro::Task<> addNewOption(DropdownType type, OptionComboBox* box);
    QCoro::Task<> addAnsweredOption(DropdownType type, CustomDropdownOption option, OptionComboBox* box);
    QCoro::Task<bool> save();

    ExpenseFormContext ctx_;
    std::optional<ExpenseModel> existing_;
    QString currency_;
    std::optional<QString> employeeId_;
    std::optional<Picked> picked_;
    bool removeReceipt_ = false;
    QDateTime when_;

    LabeledField* amountField_ = nullptr;
    MoneyField* amount_ = nullptr;
    DateField* date_ = nullptr;
    OptionComboBox* category_ = nullptr;
    OptionComboBox* payment_ = nullptr;
    QPushButton* categoryAdd_ = nullptr;
    QPushButton* paymentAdd_ = nullptr;
    LabeledField* employeeField_ = nullptr;
    OptionComboBox* employee_ = nullptr;
    OptionComboBox* project_ = nullptr;
    QProgressBar* projectProgress_ = nullptr;
    QLabel* projectError_ = nullptr;
    LabeledField* descriptionField_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QWidget* receiptBox_ = nullptr;
    IconLabel* receiptIcon_ = nullptr;
    QLabel* receiptText_ = nullptr;
    QPushButton* receiptBoxButton_ = nullptr;
    QPushButton* receiptButton_ = nullptr;
};

} // namespace nv
