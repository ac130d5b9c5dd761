#include "app_state.h"

#include <QSettings>

namespace nv {

namespace {
WorkspaceState::Options workspaceOptions(WorkspaceState::Options o, const config::EnvStore& env) {
    if (!o.env) o.env = &env;
    return o;
}
} // namespace

AppState::AppState(std::optional<QString> startLink) : AppState(std::move(startLink), Options{}) {}

AppState::AppState(std::optional<QString> startLink, Options options, QObject* parent)
    : QObject(parent), preferences(options.preferences ? options.preferences : std::make_shared<QSettings>()),
      deepLink(std::move(startLink)), connection(&session.client, std::move(options.connection)),
      config(env, session, std::move(options.startup)), auth(&session.client, &session.currentUser),
      workspace(&session.client, &session.currentUser, workspaceOptions(options.workspace, env)),
      workspaceActions(workspace, [this] { return auth.displayName(); }),
      currentWorkspaceId([](const std::optional<WorkspaceModel>& w) { return w ? w->id : QString(); },
                         &workspace.currentWorkspace),
      dropdownRepository(
          [this](const std::shared_ptr<backend::SupabaseClient>& client) {
              auto remote = client ? std::make_shared<SupabaseDropdownOptionsRemote>(client) : nullptr;
              return std::make_shared<DropdownOptionsRepository>(remote, preferences);
          },
          &session.client),
      dropdownOptions(currentWorkspaceId, dropdownRepository), projects(session.client, currentWorkspaceId),
      projectActions(workspace.currentWorkspace, projects.repository),
      revenues(session.client, currentWorkspaceId, projects),
      revenueActions(workspace.currentWorkspace, revenues),
      expenses(session.client, currentWorkspaceId, projects),
      expenseActions(workspace.currentWorkspace, expenses),
      subscriptions(session.client, currentWorkspaceId, projects),
      subscriptionActions(workspace.currentWorkspace, subscriptions),
      employees(session.client, currentWorkspaceId, projects, expenses.repository),
      employeeActions(workspace.currentWorkspace, employees),
      finance({workspace.currentWorkspace, currentWorkspaceId, projects.projects.list,
               expenses.rawExpenses.list, revenues.rawRevenues.list, subscriptions.rawSubscriptions.list}),
      treasuryActions(workspace.currentWorkspace,
                      [this](QString currency, QString name, QString id, double balance) {
                          return workspaceActions.updateWorkspace(std::move(currency), std::move(name),
                                                                  std::move(id), balance);
                      }),
      dashboard(finance, currentWorkspaceId, projects.projects.list, subscriptions.rawSubscriptions.list) {
    // Reads that failed while the backend could not be reached are repeated once it answers;
    // the record streams re-read on their own when their connection is back.
    connect(&connection, &ConnectionState::restored, &workspace, &WorkspaceState::retryReads);
}

AppState::~AppState() = default;

} // namespace nv
