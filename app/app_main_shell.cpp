/*
 * Wires the application's root state into the main shell and its destination screens.
 * makeMainShell fills MainShell::Parts with state nodes and factory lambdas that capture the
 * AppState by reference, so the state must outlive the shell and every screen it builds. The
 * Derived nodes made here, for the user chip and the project card figures, are parented to the
 * widget that reads them and are deleted with it. Sign-out and the "Ekle" option flow run as
 * coroutines started from these lambdas; profile editing opens a self-deleting dialog.
 */
#include "app_main_shell.h"

#include "app_state.h"
#include "core/widgets/shell/main_shell.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/widgets/profile_dialog.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/employees/presentation/screens/employees_screen.h"
#include "features/expenses/presentation/screens/expenses_screen.h"
#include "features/finance/presentation/widgets/project_finance_dialog.h"
#include "features/finance/presentation/widgets/treasury_card.h"
#include "features/projects/presentation/screens/projects_screen.h"
#include "features/revenues/presentation/screens/revenues_screen.h"
#include "features/subscriptions/presentation/screens/subscriptions_screen.h"
#include "features/workspace/presentation/screens/studio_management_screen.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"
#include "features/workspace/presentation/widgets/pending_invitations_banner.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"

#include <nv/backend/supabase_client.h>

#include <QCoro/QCoroSignal>

#include <QDebug>
#include <QPointer>

namespace nv {

namespace {

// Started without being awaited, so a failure can only be logged. The client is taken by value,
// which keeps it alive in the coroutine frame until signOut finishes.
QCoro::Task<> signOutNow(std::shared_ptr<backend::SupabaseClient> client) {
    try {
        co_await client->auth().signOut();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[MainShell] Sign-out failed: ") + QString::fromUtf8(e.what());
    }
}

// The chip follows the signed-in user (a new display name arrives as a changed user).
// A profile that cannot be read counts as no profile: the e-mail stands in.
std::optional<UserChipInfo> chipOf(const std::optional<backend::User>& user) {
    // No user means no chip. If fromSupabaseUser throws, name and initials stay nullopt and only
    // the e-mail reaches userChipInfo.
    if (!user) return std::nullopt;
    std::optional<QString> name;
    std::optional<QString> initials;
    try {
        const AppUser profile = AppUser::fromSupabaseUser(*user);
        name = profile.displayName;
        initials = profile.initials();
    } catch (const std::exception&) {}
    return userChipInfo(user->email, name, initials);
}

// The "Ekle" link of a form's option list: the option dialog, then the studio's list.
QCoro::Task<std::optional<CustomDropdownOption>> addOptionFrom(StudioDropdownOptionsNotifier* options,
                                                               DropdownType type, QWidget* over) {
    // The answer lives in a shared_ptr so the dialog's callback can still write it after this
    // coroutine suspends. The QPointer skips the wait if the dialog is already gone. The result is
    // empty when the dialog closes without an answer or when addOption reports failure.
    auto answer = std::make_shared<std::optional<CustomDropdownOption>>();
    QPointer<CustomOptionDialog> dialog = CustomOptionDialog::show(
        over, type, std::nullopt, [answer](const CustomDropdownOption& o) { *answer = o; });
    if (dialog) co_await qCoro(dialog.data(), &QDialog::finished);
    if (!*answer) co_return std::nullopt;
    if (!co_await options->addOption(type, **answer)) co_return std::nullopt;
    co_return *answer;
}

} // namespace

// Opens the profile dialog over `over`'s window (deleted when closed).
ProfileDialog* openProfileDialog(AppState& state, QWidget* over) {
    const auto& profileValue = state.auth.currentUserProfile;
    // A profile that failed to load counts as none, so the dialog opens with an empty name.
    const std::optional<AppUser> profile = profileValue.hasError() ? std::nullopt : profileValue.peek();
    // The save callback holds the state by reference. Without `over`, the dialog gets no parent
    // window.
    auto* dialog = new ProfileDialog(
        profile ? profile->displayName : QString(),
        [&state](QString name) { return state.auth.controller().updateDisplayName(std::move(name)); },
        over ? over->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

StudioManagementScreen* makeStudioScreen(AppState& state, QWidget* parent) {
    StudioManagementScreen::Parts parts;
    // The same treasury card as on the dashboard.
    parts.makeTreasuryCard = [&state](QWidget* p) -> QWidget* {
        return new StudioTreasuryCard(state.finance, state.workspace.currentWorkspace, state.treasuryActions,
                                      p);
    };
    return new StudioManagementScreen({state.workspace, state.workspaceActions, state.dropdownOptions, {}},
                                      std::move(parts), parent);
}

ProjectFiguresMap projectCardFigures(const state::AsyncValue<ProjectMetricsMap>& metrics) {
    ProjectFiguresMap out;
    const ProjectMetricsMap* map = metrics.value();
    if (!map) return out; // loading or failed: the cards wait with "..."
    // Pairs the i-th key with the i-th value. Only budget, true cost and net profit are copied
    // into the card figures.
    for (qsizetype i = 0; i < map->size(); ++i) {
        const ProjectFinancialMetrics& m = map->values().at(i);
        out.insert(map->keys().at(i), ProjectCardFigures{m.budget, m.trueCost, m.netProfit});
    }
    return out;
}

ProjectsScreen* makeProjectsScreen(AppState& state, QWidget* parent) {
    auto* screen = new ProjectsScreen(state.projects, state.projectActions, state.workspace.currentWorkspace,
                                      state.dropdownOptions, parent);
    // The cards read the studio's project metrics; the node lives as long as the screen.
    auto* figures = new state::Derived<ProjectFiguresMap>(&projectCardFigures, &state.finance.projectMetrics);
    figures->setParent(screen);
    screen->setFigures(figures);
    // A card click opens that project's finance dialog, looked up by project id, over the given
    // widget.
    screen->setProjectOpener([&state](QWidget* over, const QString& projectId) {
        ProjectFinanceDialog::show(state.finance, state.workspace.currentWorkspace, projectId, over);
    });
    return screen;
}

MainShell* makeMainShell(AppState& state, QWidget* parent) {
    // Recomputes through chipOf whenever the session's current user changes. It starts unparented;
    // the end of this function hands it to the shell.
    auto* user = new state::Derived<std::optional<UserChipInfo>>(&chipOf, &state.session.currentUser);
    MainShell::Parts parts;
    parts.navigationIndex = &state.navigationIndex;
    parts.user = user;
    parts.makeSwitcher = [&state](QWidget* p) { return new StudioSwitcherWidget(state.workspace, p); };
    parts.makeBanner = [&state](QWidget* p) {
        return new PendingInvitationsBanner(state.workspace, state.workspaceActions, p);
    };
    parts.reachable = &state.connection.reachable;
    parts.lastSynced = &state.localStore.lastSynced;
    parts.editProfile = [&state](QWidget* shell) { openProfileDialog(state, shell); };
    // At once, without confirmation: the session ends locally first and the gate follows
    // the signed-out event; the server's revocation runs afterwards. A second click finds
    // no session and does nothing.
    parts.signOut = [&state] {
        // The currentSession check turns a repeated click into a no-op. An empty client pointer
        // also does nothing.
        if (const auto client = state.session.client.peek(); client && client->auth().currentSession())
            signOutNow(client);
    };
    // Each destination's screen (the index order of navDestinations()); a destination
    // without its screen yet shows its empty state.
    parts.makeScreen = [&state](int index, QWidget* p) -> QWidget* {
        // Stores the destination index as a Qt property on the screen. Only the subscriptions and
        // employees screens are tagged here.
        const auto placed = [index](QWidget* screen) {
            screen->setProperty("destinationIndex", index);
            return screen;
        };
        // The switch matches by value, so listing case 6 before 4 and 5 changes nothing. Any index
        // outside 0 to 6 gets the empty destination.
        switch (index) {
        case 0:
            return new DashboardScreen({state.finance, state.dashboard, state.workspace.currentWorkspace,
                                        state.projects.projects.list,
                                        state.subscriptions.rawSubscriptions.list, state.navigationIndex},
                                       p);
        case 1: return makeProjectsScreen(state, p);
        case 2:
            return new ExpensesScreen({state.workspace.currentWorkspace,
                                       state.expenses,
                                       state.expenseActions,
                                       state.projects,
                                       state.employees,
                                       state.dropdownOptions,
                                       {},
                                       {}},
                                      p);
        case 3:
            return new RevenuesScreen(state.revenues, state.revenueActions, state.projects,
                                      state.workspace.currentWorkspace, state.dropdownOptions, p);
        case 6: return makeStudioScreen(state, p);
        case 4:
            return placed(new SubscriptionsScreen({state.workspace.currentWorkspace, state.subscriptions,
                                                   state.subscriptionActions, state.projects},
                                                  p));
        case 5: {
            auto* staff = new EmployeesScreen({state.workspace, state.employees, state.employeeActions,
                                               state.projects, state.dropdownOptions},
                                              p);
            // Gives the employees screen the "Ekle" flow. The options notifier is captured by
            // pointer, so it must outlive the screen.
            staff->setAddOption([options = &state.dropdownOptions](DropdownType type, QWidget* over) {
                return addOptionFrom(options, type, over);
            });
            return placed(staff);
        }
        default: return makeEmptyDestination(index, p);
        }
    };
    auto* shell = new MainShell(std::move(parts), parent);
    // Reparented to the shell after construction, so the chip node is deleted with the shell.
    user->setParent(shell);
    return shell;
}

} // namespace nv
