/*
 * Employee writes and the payroll run, each wrapped in the base class's run(), which turns the
 * coroutine's outcome into the returned bool. Inside every body the permission check comes first
 * and throws AppError before any repository call, so a refused user writes nothing. The repository
 * is read from EmployeesState at call time, not at construction.
 */
#include "employee_action_controller.h"

namespace nv {

const QString EmployeeActionController::kCannotManageEmployees =
    QStringLiteral("You do not have permission to manage employees.");
const QString EmployeeActionController::kCannotRunPayroll =
    QStringLiteral("You do not have permission to run the payroll.");

namespace {
// Throws unless there is a current workspace the user can manage, using the caller's refusal text.
// Returns the studio so the payroll can compare its id.
WorkspaceModel managingStudio(const CurrentWorkspaceValue& current, const QString& refusal) {
    const WorkspaceModel studio = requireWorkspace(current);
    if (!studio.canManage()) throw AppError(refusal);
    return studio;
}
} // namespace

EmployeeActionController::EmployeeActionController(const CurrentWorkspaceValue& currentWorkspace,
                                                   EmployeesState& employees, QObject* parent)
    : ActionController(parent), current_(currentWorkspace), employees_(employees) {}

QCoro::Task<bool> EmployeeActionController::createEmployee(EmployeeModel employee) {
    // [=] copies the employee into the lambda, so the body still has it while the coroutine is
    // suspended.
    return run([=, this]() -> QCoro::Task<> {
        managingStudio(current_, kCannotManageEmployees);
        const auto repo = requireRepository(employees_.repository);
        co_await repo->createEmployee(employee);
    });
}

QCoro::Task<bool> EmployeeActionController::updateEmployee(EmployeeModel employee) {
    return run([=, this]() -> QCoro::Task<> {
        managingStudio(current_, kCannotManageEmployees);
        const auto repo = requireRepository(employees_.repository);
        co_await repo->updateEmployee(employee);
    });
}

QCoro::Task<bool> EmployeeActionController::deleteEmployee(QString id) {
    return run([=, this]() -> QCoro::Task<> {
        managingStudio(current_, kCannotManageEmployees);
        const auto repo = requireRepository(employees_.repository);
        co_await repo->deleteEmployee(id);
    });
}

QCoro::Task<int> EmployeeActionController::runMonthlyPayroll(QList<EmployeeModel> employees,
                                                             QDateTime expenseDate, QString periodKey,
                                                             QString workspaceId) {
    int written = 0;
    const bool ok = co_await run([&, this]() -> QCoro::Task<> {
        const WorkspaceModel studio = managingStudio(current_, kCannotRunPayroll);
        // Refuses when the current studio is not the one the caller passed, e.g. after a studio
        // switch while the dialog was open, so salaries are not written to a different workspace.
        if (studio.id != workspaceId) throw AppError(kNoActiveWorkspaceSelected);
        const auto repo = requireRepository(employees_.repository);
        written = co_await repo->runMonthlyPayroll(employees, expenseDate, periodKey, workspaceId);
    });
    // -1 only when run reported failure. A successful run returns the repository's count, which
    // may be 0.
    co_return ok ? written : -1;
}

} // namespace nv
