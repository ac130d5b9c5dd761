#pragma once

#include "core/config/env_store.h"
#include "core/network/connection_state.h"
#include "core/network/supabase_config.h"
#include "core/network/supabase_providers.h"
#include "core/records/account_store.h"
#include "core/services/deep_link_notifier.h"
#include "features/auth/presentation/auth_state.h"
#include "features/dashboard/presentation/dashboard_state.h"
#include "features/employees/presentation/employee_action_controller.h"
#include "features/expenses/presentation/expense_action_controller.h"
#include "features/finance/presentation/finance_state.h"
#include "features/finance/presentation/studio_treasury_action_controller.h"
#include "features/projects/presentation/project_action_controller.h"
#include "features/revenues/presentation/revenue_action_controller.h"
#include "features/subscriptions/presentation/subscription_action_controller.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QObject>

class QSettings;

namespace nv {

// The root of the client's state: owns every feature's state for the whole run and
// is handed to the screens. Tests build a fresh one per case. Members are declared
// in dependency order (a value's inputs come before it).
class AppState : public QObject {
    Q_OBJECT
public:
    struct Options {
        SupabaseConfig::Options startup = SupabaseConfig::defaults();
        WorkspaceState::Options workspace;
        ConnectionState::Options connection;
        // The local preference store for the option lists; null: the user's settings.
        std::shared_ptr<QSettings> preferences;
        // Where the accounts' local stores live. In memory unless given: the program's own
        // start (the one-argument constructor) uses the user's private data folder.
        AccountStore::Options store{QStringLiteral("-")};
    };

    explicit AppState(std::optional<QString> startLink = std::nullopt);
    AppState(std::optional<QString> startLink, Options options, QObject* parent = nullptr);
    ~AppState() override;

    std::shared_ptr<QSettings> preferences; // the local preference store
    config::EnvStore env;                   // the configuration file's keys
    DeepLinkNotifier deepLink;              // the start link
    SessionState session;                   // backend client, auth events, current user
    ConnectionState connection;             // whether the backend answers; retries while it does not
    SupabaseConfig config;                  // one-time start-up of the backend client

    AuthState auth;           // repository, profile, controller, invitation link session
    AccountStore localStore;  // the signed-in account's copy of its studios' lists
    WorkspaceState workspace; // studios, current studio, members, invitations
    WorkspaceActionController workspaceActions;

    // Option lists of the current studio.
    state::Derived<QString> currentWorkspaceId;
    state::Derived<std::shared_ptr<DropdownOptionsRepository>> dropdownRepository;
    StudioDropdownOptionsNotifier dropdownOptions;

    // Records of the current studio: live lists keyed on the studio's id, and their writers.
    ProjectsState projects;
    ProjectActionController projectActions;
    RevenuesState revenues;
    RevenueActionController revenueActions;
    ExpensesState expenses;
    ExpenseActionController expenseActions;
    SubscriptionsState subscriptions;
    SubscriptionActionController subscriptionActions;
    EmployeesState employees;
    EmployeeActionController employeeActions;

    // Finance figures of the current studio (salary switch, studio and project metrics),
    // the starting-balance writer, and the overview's lists.
    FinanceState finance;
    StudioTreasuryActionController treasuryActions;
    DashboardState dashboard;

    // The destination the main shell shows (0 … 6); any screen may set it.
    state::Value<int> navigationIndex{0};
};

} // namespace nv
