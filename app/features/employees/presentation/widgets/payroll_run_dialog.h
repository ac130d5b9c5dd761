#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/employees/domain/employee_model.h"
#include "features/workspace/presentation/current_workspace.h"

#include <QDate>
#include <functional>

class QFrame;
class QLabel;

namespace nv {

class DateField;

// The monthly payroll run: the period (the month of the chosen expense date), the total
// of the salaries given, one line per employee, and the confirm button that turns them
// into salary expenses. Several payments written: the dialog closes with a green notice.
// Everybody already paid for the month: an amber line stays in the dialog. A failure
// (also a run of the same month that another machine finished first): a red one.
class PayrollRunDialog : public FormDialog {
    Q_OBJECT
public:
    // The payroll operation: employees, expense date, period key, studio id -> how many
    // expenses were written (0: all paid already), or -1 when it failed.
    using Run = std::function<QCoro::Task<int>(QList<EmployeeModel>, QDateTime, QString, QString)>;

    struct Sources {
        const CurrentWorkspaceValue* studio = nullptr;
        Run run;
    };

    enum class Outcome { None, Written, AlreadyPaid, Failed };

    PayrollRunDialog(Sources sources, QList<EmployeeModel> employees, QWidget* parent = nullptr);

    static constexpr int kMaxWidth = 580;
    static constexpr int kMaxHeight = 680;

    // The expense date; the period follows it (the first day of its month).
    void setExpenseDate(const QDateTime& date);
    QDateTime expenseDate() const { return expenseDate_; }
    QDate period() const { return period_; }
    QString periodKey() const;
    double total() const;

    DateField* dateField() const { return dateField_; }
    QLabel* periodLabel() const { return periodLabel_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* countBadge() const { return count_; }
    QList<QFrame*> employeeLines() const { return lines_; }
    QFrame* outcomeBox() const { return outcomeBox_; }
    QLabel* outcomeLabel() const { return outcomeText_; }
    Outcome outcome() const { return outcome_; }

signals:
    void finished(PayrollRunDialog::Outcome outcome, int count);

private:
    QWidget* buildBoxes();
    QWidget* buildTotal();
    QWidget* buildLines();
    QFrame* buildLine(const EmployeeModel& e, QWidget* parent);
    void showOutcome(Outcome outcome, const QString& text);
    QString currency() const;

    Sources sources_;
    QList<EmployeeModel> employees_;
    QDateTime expenseDate_;
    QDate period_;
    DateField* dateField_ = nullptr;
    QLabel* periodLabel_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* count_ = nullptr;
    QList<QFrame*> lines_;
    QFrame* outcomeBox_ = nullptr;
    QLabel* outcomeText_ = nullptr;
    Outcome outcome_ = Outcome::None;
};

} // namespace nv
