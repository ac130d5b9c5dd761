// The subscriptions and employees destinations with the demo studio (wide and narrow,
// with data and empty), their form dialogs and the payroll run dialog in its states.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/shell/main_shell.h"
#include "features/employees/presentation/screens/employees_screen.h"
#include "features/employees/presentation/widgets/employee_form_dialog.h"
#include "features/employees/presentation/widgets/payroll_run_dialog.h"
#include "features/subscriptions/presentation/screens/subscriptions_screen.h"
#include "features/subscriptions/presentation/widgets/subscription_form_dialog.h"

#include <nv/backend/supabase_client.h>

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>

namespace {

using namespace nv;
using state::AsyncValue;

// Computed once at static initialisation; the subscription start dates are offsets from it, so
// their position relative to today is the same on every run.
const QDate kToday = QDate::currentDate();

// Only id, workspace and name are set; all other fields keep their defaults. Every demo record
// uses workspace "w1", the studio the shot signs into.
ProjectModel project(const QString& id, const QString& name) {
    ProjectModel p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.name = name;
    return p;
}

// The start is midnight of the given day, and createdAt copies it. An empty project list means the
// subscription is shared with no project.
SubscriptionModel subscription(const QString& id, const QString& name, double amount, const QString& cycle,
                               QDate start, QStringList projects = {}) {
    SubscriptionModel s;
    s.id = id;
    s.workspaceId = QStringLiteral("w1");
    s.name = name;
    s.amount = amount;
    s.billingCycle = cycle;
    s.startDate = start.startOfDay();
    s.sharedAcrossProjects = projects;
    s.createdAt = s.startDate;
    return s;
}

// Status defaults to active and the payment day to 1. The hire date is fixed, so unlike the
// subscriptions it does not move with the run day.
EmployeeModel employee(const QString& id, const QString& name, const QString& title, const QString& dept,
                       const QString& type, double salary, double burden, std::optional<QString> projectId,
                       const QString& status = QStringLiteral("active"), int day = 1) {
    EmployeeModel e;
    e.id = id;
    e.workspaceId = QStringLiteral("w1");
    e.fullName = name;
    e.roleTitle = title;
    e.department = dept;
    e.employmentType = type;
    e.baseSalary = salary;
    e.employerCost = burden;
    e.primaryProjectId = projectId;
    // Overhead is derived rather than passed: it is true exactly when no project id is given, as
    // for e1 and e5 below.
    e.isStudioOverhead = !projectId;
    e.status = status;
    e.paymentDay = day;
    e.hireDate = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    e.createdAt = e.hireDate;
    return e;
}

// Seven rows mix monthly and yearly cycles. s1, s4 and s6 name no project, and s2 is shared with
// all three. s3 starts three days in the future. s7 lists p9, which matches none of the demo
// projects.
QList<SubscriptionModel> demoSubscriptions() {
    const QStringList all{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")};
    return {
        subscription("s1", "GitHub Team & Copilot", 84, "monthly", kToday.addDays(-28)),
        subscription("s2", "Adobe Creative Cloud", 1200, "yearly", kToday.addDays(-200), all),
        subscription("s3", "Unity Pro", 185, "monthly", kToday.addDays(3), {QStringLiteral("p1")}),
        subscription("s4", "Figma Professional", 45, "monthly", kToday.addMonths(-1)),
        subscription("s5", "AWS Oyun Sunucuları", 320, "monthly", kToday.addDays(-10),
                     {QStringLiteral("p2")}),
        subscription("s6", "JetBrains Rider", 349, "yearly", kToday.addDays(-360)),
        subscription("s7", "Midjourney", 30, "monthly", kToday.addDays(-40),
                     {QStringLiteral("p1"), QStringLiteral("p9")}),
    };
}

// Six rows cover full-time, part-time, contractor and intern types and the statuses active,
// on_leave and terminated. The contractors and the intern have zero employer cost, and e3 has a
// fractional salary and very long name and title.
QList<EmployeeModel> demoEmployees() {
    return {
        employee("e1", "Ayşe Örnek", "Kurucu Ortak / Teknik Direktör", "Engineering", "full_time", 4200, 1050,
                 std::nullopt),
        employee("e2", "Mehmet Kaya", "Senior Unity Developer", "Engineering", "full_time", 3600, 900, "p1",
                 "active", 15),
        employee("e3", "Zeynep Demirtaş-Yılmazoğlu",
                 "Kıdemli 3B Karakter Sanatçısı ve Teknik Sanat Sorumlusu", "Art", "contractor", 2750.5, 0,
                 "p2", "active", 5),
        employee("e4", "Can Aydın", "Oyun Tasarımcısı", "Design", "part_time", 1800, 450, "p1", "on_leave"),
        employee("e5", "Elif Şahin", "Topluluk Yöneticisi", "Marketing", "intern", 900, 0, std::nullopt,
                 "active", 28),
        employee("e6", "Burak Öztürk", "Ses Tasarımcısı", "Audio", "contractor", 1500, 0, "p3", "terminated"),
    };
}

// The demo studio's owner (or another role), signed in without a backend.
struct PeopleShot : QWidget {
    // The shell gets a reference to this state, so the state is owned here and must outlive the
    // shell.
    std::unique_ptr<AppState> state;
    MainShell* shell = nullptr;

    // destination becomes the navigation index: the registrations below use 4 for subscriptions
    // and 5 for employees.
    PeopleShot(int width, int height, int destination, bool withData,
               const QString& role = QStringLiteral("owner")) {
        AppState::Options o;
        // Every PeopleShot uses the same INI file in the temp directory, so preferences written by
        // one shot are seen by the next.
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-prefs.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, o);
        backend::Session s;
        s.accessToken = QStringLiteral("demo");
        // The session expires one hour after construction.
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = backend::User::fromJson(
            QJsonObject{{"id", "00000000-0000-4000-8000-0000000000a1"},
                        {"email", "ayse@quietpine.games"},
                        {"user_metadata", QJsonObject{{"display_name", "Ayşe Örnek"}}}});
        // The signed-in event is set directly on the state, so no sign-in request is made.
        state->session.authEvents.set(AuthEvent{backend::AuthChangeEvent::SignedIn, s});
        // The role argument goes to fromMap, so the same studio row yields an owner or a viewer.
        state->workspace.userWorkspaces.set(AsyncValue<QList<WorkspaceModel>>::data({WorkspaceModel::fromMap(
            QJsonObject{{"id", "w1"}, {"studio_name", "Quiet Pine Games"}, {"currency_code", "USD"}},
            role)}));
        // An empty list in the data state, as opposed to a loading or error value.
        state->workspace.myPendingInvitations.set(AsyncValue<QList<UserPendingInvitation>>::data({}));
        state->projects.projects.list.set(AsyncValue<QList<ProjectModel>>::data(
            {project("p1", "Orbit Drifters"), project("p2", "Lantern Hollow"), project("p3", "Sky Harbor")}));
        // The first member's user id and email match the session user.
        state->workspace.currentWorkspaceMembers.set(AsyncValue<QList<WorkspaceMemberModel>>::data(
            {WorkspaceMemberModel::fromMap(QJsonObject{{"id", "m1"},
                                                       {"workspace_id", "w1"},
                                                       {"user_id", "00000000-0000-4000-8000-0000000000a1"},
                                                       {"email", "ayse@quietpine.games"},
                                                       {"role", "owner"}}),
             WorkspaceMemberModel::fromMap(QJsonObject{{"id", "m2"},
                                                       {"workspace_id", "w1"},
                                                       {"user_id", "00000000-0000-4000-8000-0000000000b2"},
                                                       {"email", "mehmet@quietpine.games"},
                                                       {"role", "member"}})}));
        // Without data the lists are still set, as empty data, so the screens show their empty
        // states.
        state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data(
            withData ? demoSubscriptions() : QList<SubscriptionModel>{}));
        state->employees.rawEmployees.list.set(
            AsyncValue<QList<EmployeeModel>>::data(withData ? demoEmployees() : QList<EmployeeModel>{}));
        // Set before makeMainShell, so the shell is built already showing the chosen destination.
        state->navigationIndex.set(destination);
        shell = makeMainShell(*state, this);
        resize(width, height);
        shell->resize(size());
    }
    // Deleted in the destructor body because members are destroyed before the QWidget base deletes
    // its children; otherwise the shell would outlive the state. Deleting a child also removes it
    // from its parent, so it is not deleted twice.
    ~PeopleShot() override { delete shell; }
    void resizeEvent(QResizeEvent*) override {
        // The check covers any resize that arrives while the shell is still null.
        if (shell) shell->resize(size());
    }
    template <typename Screen>
    Screen* screen() const {
        // Returns the first child of that type, or null if the shell has none.
        return shell->findChild<Screen*>();
    }
};

// Draws a dialog over the dimmed window behind it.
QWidget* composite(PeopleShot* base, QWidget* top) {
    auto* out = new QWidget;
    out->resize(base->size());
    base->setAttribute(Qt::WA_DontShowOnScreen);
    base->show();
    shots::settle(150);
    top->setAttribute(Qt::WA_DontShowOnScreen);
    top->show();
    top->adjustSize();
    // Caps the dialog at the base height minus 40: on a 900 px base a 1000 px dialog becomes 860
    // px and is centred 20 px from the top.
    if (top->height() > base->height() - 40) top->resize(top->width(), base->height() - 40);
    shots::settle(150);
    QPixmap picture = base->grab();
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    p.drawPixmap((base->width() - top->width()) / 2, (base->height() - top->height()) / 2, top->grab());
    p.end();
    out->setProperty("nvShot", picture);
    // Deleting the output also deletes the base. The dialog is not deleted here.
    QObject::connect(out, &QObject::destroyed, [base] { delete base; });
    return out;
}

// Subscriptions.
shots::Registrar subs("subscriptions_1280", [] { return new PeopleShot(1280, 1500, 4, true); });
// The narrow shots are given extra height compared with their 1280 px versions.
shots::Registrar subsNarrow("subscriptions_700", [] { return new PeopleShot(700, 2300, 4, true); });
shots::Registrar subsEmpty("subscriptions_empty_1280", [] { return new PeopleShot(1280, 900, 4, false); });
shots::Registrar subsViewer("subscriptions_viewer_1280", [] {
    auto* w = new PeopleShot(1280, 1100, 4, true, QStringLiteral("viewer"));
    // In the demo data only s2 and s6 are yearly, so the filtered viewer list shows those two.
    w->state->subscriptions.cycleFilter.set(QStringLiteral("yearly"));
    return w;
});

shots::Registrar subsFormNew("subscription_form_studio_wide", [] {
    auto* w = new PeopleShot(1280, 900, 4, true);
    // An empty optional opens the form for a new subscription.
    auto* d = w->screen<SubscriptionsScreen>()->openForm(std::nullopt);
    d->nameEdit()->setText(QStringLiteral("Rider"));
    // The amount is typed with a comma as the decimal separator.
    d->amountField()->setText(QStringLiteral("34,90"));
    return composite(w, d);
});
shots::Registrar subsFormShared("subscription_form_shared", [] {
    auto* w = new PeopleShot(1280, 1000, 4, true);
    // Index 1 is s2, the subscription shared with all three projects.
    auto* d = w->screen<SubscriptionsScreen>()->openForm(demoSubscriptions().at(1));
    return composite(w, d);
});
shots::Registrar subsFormNarrow("subscription_form_no_project_700", [] {
    auto* w = new PeopleShot(700, 1000, 4, true);
    auto* d = w->screen<SubscriptionsScreen>()->openForm(std::nullopt);
    d->nameEdit()->setText(QStringLiteral("Notion"));
    d->amountField()->setText(QStringLiteral("120"));
    // The shared tile is clicked before submitting, so the submit sees sharing on with no project
    // chosen.
    d->sharedTile()->click();
    d->submit(); // shared without a project: the form's red box
    return composite(w, d);
});

// Employees.
shots::Registrar staff("employees_1280", [] { return new PeopleShot(1280, 1100, 5, true); });
shots::Registrar staffNarrow("employees_700", [] { return new PeopleShot(700, 1700, 5, true); });
shots::Registrar staffFiltered("employees_filtered_1280", [] {
    auto* w = new PeopleShot(1280, 900, 5, true);
    w->state->employees.departmentFilter.set(QStringLiteral("Engineering"));
    w->state->employees.statusFilter.set(QStringLiteral("active"));
    return w;
});
shots::Registrar staffEmpty("employees_empty_1280", [] { return new PeopleShot(1280, 900, 5, false); });
shots::Registrar staffViewer("employees_empty_viewer_1280",
                             [] { return new PeopleShot(1280, 900, 5, false, QStringLiteral("viewer")); });

shots::Registrar staffFormNew("employee_form_new", [] {
    auto* w = new PeopleShot(1280, 1000, 5, true);
    auto* d = w->screen<EmployeesScreen>()->openForm(std::nullopt);
    // Overhead is turned off before the empty form is submitted.
    d->overheadSwitch()->setChecked(false);
    d->submit(); // shows the checks
    return composite(w, d);
});
shots::Registrar staffFormEdit("employee_form_edit_kept_values", [] {
    auto* w = new PeopleShot(1280, 1000, 5, true);
    // Index 1 is e2. The payment method, linked user and account number are added on top, so the
    // edit form opens with them filled.
    EmployeeModel e = demoEmployees().at(1);
    e.paymentMethod = QStringLiteral("Bank Transfer");
    e.linkedUserId = QStringLiteral("00000000-0000-4000-8000-00000000dead");
    e.iban = QStringLiteral("TR12 0006 4000 0011 2345 6789 01");
    auto* d = w->screen<EmployeesScreen>()->openForm(e);
    return composite(w, d);
});

// The payroll dialog: ready, running and each outcome.
PayrollRunDialog* payroll(PeopleShot* w, std::function<QCoro::Task<int>()> result) {
    PayrollRunDialog::Sources src;
    src.studio = &w->state->workspace.currentWorkspace;
    src.run = [result](QList<EmployeeModel>, QDateTime, QString, QString) { return result(); };
    auto* screen = w->screen<EmployeesScreen>();
    auto* d = new PayrollRunDialog(src, screen->payrollList(), screen);
    // A fixed expense date keeps the picture the same on every run.
    d->setExpenseDate(QDateTime(QDate(2025, 3, 31), QTime(10, 0)));
    return d;
}

// Returns a task that never completes. The local timer lives in the coroutine frame, which stays
// suspended.
QCoro::Task<int> never() {
    QTimer t;
    co_await qCoro(&t, &QTimer::timeout); // never started: the run stays under way
    co_return 0;
}

shots::Registrar payReady("payroll_ready", [] {
    auto* w = new PeopleShot(1280, 900, 5, true);
    // Never submitted, so the run function is never called and the dialog shows its ready state.
    return composite(w, payroll(w, [] { return never(); }));
});
shots::Registrar payRunning("payroll_running", [] {
    auto* w = new PeopleShot(1280, 900, 5, true);
    auto* d = payroll(w, [] { return never(); });
    d->setAttribute(Qt::WA_DontShowOnScreen);
    d->show();
    // Submitting starts the run, which suspends on never() and leaves the dialog running.
    d->submit();
    return composite(w, d);
});
shots::Registrar payAmber("payroll_already_paid", [] {
    auto* w = new PeopleShot(1280, 900, 5, true);
    auto* d = payroll(w, []() -> QCoro::Task<int> { co_return 0; });
    d->setAttribute(Qt::WA_DontShowOnScreen);
    d->show();
    d->submit();
    // The task has already returned 0; the pause lets the dialog show that outcome before the
    // grab.
    shots::settle(50);
    return composite(w, d);
});
shots::Registrar payRed("payroll_failed_700", [] {
    auto* w = new PeopleShot(700, 900, 5, true);
    auto* d = payroll(w, []() -> QCoro::Task<int> { co_return -1; });
    d->setAttribute(Qt::WA_DontShowOnScreen);
    d->show();
    d->submit();
    shots::settle(50);
    return composite(w, d);
});
// The screen itself is returned, not a composite. It is shown and settled before the dialog opens,
// so the notice is drawn on a laid-out screen.
shots::Registrar payGreen("payroll_written", [] {
    auto* w = new PeopleShot(1280, 900, 5, true);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    shots::settle(100);
    auto* d = payroll(w, []() -> QCoro::Task<int> { co_return 3; });
    d->setAttribute(Qt::WA_DontShowOnScreen);
    d->show();
    d->submit(); // closes and leaves the green notice on the screen
    shots::settle(100);
    return w;
});
shots::Registrar payNone("payroll_no_active_notice", [] {
    // Built without data, so the payroll starts with an empty employee list.
    auto* w = new PeopleShot(1280, 900, 5, false);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    shots::settle(100);
    w->screen<EmployeesScreen>()->startPayroll();
    return w;
});

} // namespace
