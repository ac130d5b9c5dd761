#include "app_state.h"

#include <QJsonDocument>
#include <QSettings>

namespace nv {

namespace {
WorkspaceState::Options workspaceOptions(WorkspaceState::Options o, const config::EnvStore& env) {
    if (!o.env) o.env = &env;
    return o;
}

// The rights a studio's rows are read under: a list stored under other rights is read in
// full again, since rows that became unreadable leave no trace in a read of changes.
QString accessOf(const std::optional<WorkspaceModel>& studio) {
    if (!studio) return {};
    return studio->role + QLatin1Char(':') +
           QString::fromUtf8(QJsonDocument(studio->permissions.toMap()).toJson(QJsonDocument::Compact));
}
} // namespace

namespace {
AppState::Options programOptions() {
    AppState::Options o;
    o.store.folder.clear(); // the user's private data folder
    return o;
}
} // namespace

AppState::AppState(std::optional<QString> startLink) : AppState(std::move(startLink), programOptions()) {}

AppState::AppState(std::optional<QString> startLink, Options options, QObject* parent)
    : QObject(parent), preferences(options.preferences ? options.preferences : std::make_shared<QSettings>()),
      deepLink(std::move(startLink)), connection(&session.client, std::move(options.connection)),
      config(env, session, std::move(options.startup)), auth(&session.client, &session.currentUser),
      localStore(session.client, session.currentUser, options.store),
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

    // Every list the program reads is kept in the account's store between runs.
    connect(&workspace.currentWorkspace, &state::Observable::changed, this,
            [this] { localStore.access.set(accessOf(workspace.currentWorkspace.peek())); });
    localStore.access.set(accessOf(workspace.currentWorkspace.peek()));
    connect(&session.authEvents, &state::Observable::changed, this, [this] {
        const auto event = session.authEvents.valueOr(std::nullopt);
        if (event && event->event == backend::AuthChangeEvent::SignedOut) localStore.forgetSignedOutAccount();
    });
    workspace.useStore(&localStore);
    // Writes need the backend (the store holds what was read, not what is to be sent).
    for (state::ActionController* writer : std::initializer_list<state::ActionController*>{
             &workspaceActions, &projectActions, &revenueActions, &expenseActions, &subscriptionActions,
             &employeeActions, &treasuryActions})
        writer->requireConnection(&connection.reachable);
    for (StudioRowStream* stream : {&projects.projects.stream, &revenues.rawRevenues.stream,
                                    &expenses.rawExpenses.stream, &subscriptions.rawSubscriptions.stream,
                                    &employees.rawEmployees.stream, &employees.bankDetails.stream})
        stream->useStore(&localStore);
}

AppState::~AppState() = default;

} // namespace nv
