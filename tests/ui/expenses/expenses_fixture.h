/*
 * Builds a signed-in studio for expense screen tests without any server. Studio creates an
 * AppState whose preferences live in a temporary INI file, then fills the workspace, project and
 * employee lists directly with ready data; tests add expenses through setExpenses. The expense,
 * employee and project helpers fill models for workspace w1 with fixed dates and defaults.
 * MemorySource serves receipt bytes from a hash keyed by address under kBase. context() hands the
 * screen the state's parts plus a factory that returns this one shared source on every call.
 */
#pragma once

// A signed-in studio without a backend: the root state with its lists set directly, and
// a receipt source that serves files from memory.

#include "app_state.h"
#include "core/errors.h"
#include "features/expenses/data/receipt_downloader.h"
#include "features/expenses/presentation/screens/expenses_screen.h"

#include <QCoro/QCoroTimer>

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>

namespace expenses_test {

using nv::state::AsyncValue;

// Prefix that MemorySource accepts; receipt addresses in the tests are built by appending a file
// name to it.
inline const QString kBase = QStringLiteral("https://api.test/storage/v1/object/public/receipts/w1/");

// Answers from a table of addresses; counts fetches; optionally slow or failing.
class MemorySource final : public nv::ReceiptSource {
public:
    // Receipt bytes keyed by the full address, kBase included.
    QHash<QString, QByteArray> files;
    // Counts every fetch call, including refused and failing ones, because it is raised before any
    // check.
    int fetches = 0;
    // Milliseconds to wait before answering; zero answers without suspending.
    int delayMs = 0;
    // Any value other than 200 makes every accepted fetch fail with that status's error text.
    int status = 200;

    bool accepts(const QString& address) const override { return address.startsWith(kBase); }
    // The checks run in a fixed order after the optional delay: a foreign address is refused, then
    // a non-200 status fails, then an unknown address fails as a 404, and only then are the stored
    // bytes returned.
    QCoro::Task<QByteArray> fetch(QString address) override {
        ++fetches;
        if (delayMs) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        if (!accepts(address)) throw nv::AppError(QStringLiteral("refused"));
        if (status != 200) throw nv::AppError(nv::ReceiptDownloader::statusError(status));
        if (!files.contains(address)) throw nv::AppError(nv::ReceiptDownloader::statusError(404));
        co_return files.value(address);
    }
};

// One workspace w1 with TRY as currency; the permissions given replace whatever fromMap derived
// from the role.
inline nv::WorkspaceModel studio(const QString& role, nv::WorkspacePermissions permissions) {
    nv::WorkspaceModel w = nv::WorkspaceModel::fromMap(
        QJsonObject{{"id", "w1"}, {"studio_name", "Quiet Pine Games"}, {"currency_code", "TRY"}}, role);
    w.permissions = permissions;
    return w;
}

// Every expense is dated 14 March 2025 at 10:00, and createdAt copies that date, so ordering and
// date checks do not depend on the clock.
inline nv::ExpenseModel expense(const QString& id, const QString& description, double amount,
                                const QString& category, std::optional<QString> project = std::nullopt,
                                std::optional<QString> receipt = std::nullopt,
                                const QString& payment = QStringLiteral("Credit Card")) {
    nv::ExpenseModel e;
    e.id = id;
    e.workspaceId = QStringLiteral("w1");
    e.description = description;
    e.amount = amount;
    e.category = category;
    e.projectId = project;
    e.receiptUrl = receipt;
    e.paymentMethod = payment;
    e.date = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    e.createdAt = e.date;
    return e;
}

// A false active flag stores the status "terminated", which the employee selector leaves out of
// its list.
inline nv::EmployeeModel employee(const QString& id, const QString& name, const QString& title, double salary,
                                  double cost, bool overhead, std::optional<QString> project,
                                  bool active = true) {
    nv::EmployeeModel e;
    e.id = id;
    e.workspaceId = QStringLiteral("w1");
    e.fullName = name;
    e.roleTitle = title;
    e.baseSalary = salary;
    e.employerCost = cost;
    e.isStudioOverhead = overhead;
    e.primaryProjectId = project;
    e.status = active ? QStringLiteral("active") : QStringLiteral("terminated");
    return e;
}

inline nv::ProjectModel project(const QString& id, const QString& name) {
    nv::ProjectModel p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.name = name;
    return p;
}

// dir is declared before state, so the INI path exists when state is built, and state is destroyed
// before the directory is removed.
struct Studio {
    QTemporaryDir dir;
    std::unique_ptr<nv::AppState> state;
    std::shared_ptr<MemorySource> source = std::make_shared<MemorySource>();

    explicit Studio(const QString& role = QStringLiteral("owner"),
                    nv::WorkspacePermissions permissions = nv::WorkspacePermissions::full()) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // The first argument is empty; the save test expects the controller to answer "The backend
        // is not available." in this setup.
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        setRole(role, permissions);
        state->projects.projects.list.set(AsyncValue<QList<nv::ProjectModel>>::data(
            {project("p1", "Star Forge"), project("p2", "Lantern Hollow")}));
        // e3 is inactive, e2 is studio overhead with no project, and e1 belongs to p2; the form
        // tests depend on these three cases.
        state->employees.rawEmployees.list.set(AsyncValue<QList<nv::EmployeeModel>>::data({
            employee("e1", "Deniz Kaya", "Sanatçı", 1000, 250, false, QStringLiteral("p2")),
            employee("e2", "Ece Demir", "Yapımcı", 2000, 500, true, std::nullopt),
            employee("e3", "Mert Ayrılan", "Tester", 900, 100, false, std::nullopt, false),
        }));
    }

    void setRole(const QString& role, nv::WorkspacePermissions permissions) {
        state->workspace.userWorkspaces.set(
            AsyncValue<QList<nv::WorkspaceModel>>::data({studio(role, permissions)}));
    }

    void setExpenses(const QList<nv::ExpenseModel>& list) {
        state->expenses.rawExpenses.list.set(AsyncValue<QList<nv::ExpenseModel>>::data(list));
    }

    // The factory captures the shared pointer, so the screen and the test see the same
    // MemorySource and its fetch count adds up across calls.
    nv::ExpensesScreenContext context() {
        auto s = source;
        return {state->workspace.currentWorkspace,
                state->expenses,
                state->expenseActions,
                state->projects,
                state->employees,
                state->dropdownOptions,
                [s] { return std::shared_ptr<nv::ReceiptSource>(s); },
                {}};
    }
};

} // namespace expenses_test
