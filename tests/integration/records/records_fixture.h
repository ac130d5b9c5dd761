#pragma once

// One signed-in person with the studio state and every record feature, on a client of
// their own, over the shared helpers for the backend's settings and seeding.

#include <nv_test/backend_fixture.h>

#include "features/employees/presentation/employee_action_controller.h"
#include "features/expenses/presentation/expense_action_controller.h"
#include "features/projects/presentation/project_action_controller.h"
#include "features/revenues/presentation/revenue_action_controller.h"
#include "features/subscriptions/presentation/subscription_action_controller.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

namespace records_test {

using namespace nv_test;

inline const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

struct Actor {
    Actor() = default;
    explicit Actor(std::shared_ptr<nv::backend::SupabaseClient> c) : client(std::move(c)) {}

    std::shared_ptr<nv::backend::SupabaseClient> client = newClient();
    nv::state::Value<std::shared_ptr<nv::backend::SupabaseClient>> clientValue{client};
    nv::state::Value<std::optional<nv::backend::User>> user{std::nullopt};
    nv::WorkspaceState workspace{&clientValue, &user, {}};
    nv::WorkspaceActionController workspaceActions{workspace};
    nv::state::Derived<QString> studioId{
        [](const std::optional<nv::WorkspaceModel>& w) { return w ? w->id : QString(); },
        &workspace.currentWorkspace};
    nv::ProjectsState projects{clientValue, studioId};
    nv::RevenuesState revenues{clientValue, studioId, projects};
    nv::ExpensesState expenses{clientValue, studioId, projects};
    nv::SubscriptionsState subscriptions{clientValue, studioId, projects};
    nv::EmployeesState employees{clientValue, studioId, projects, expenses.repository};
    nv::ProjectActionController projectActions{workspace.currentWorkspace, projects.repository};
    nv::RevenueActionController revenueActions{workspace.currentWorkspace, revenues};
    nv::ExpenseActionController expenseActions{workspace.currentWorkspace, expenses};
    nv::SubscriptionActionController subscriptionActions{workspace.currentWorkspace, subscriptions};
    nv::EmployeeActionController employeeActions{workspace.currentWorkspace, employees};

    // Signs in and waits until the studio list (and so the current studio) is there.
    bool signIn(const QString& email) {
        wait(client->auth().signInWithPassword(email, kPassword));
        user.set(client->auth().currentUser());
        return QTest::qWaitFor([&] { return !studioId.peek().isEmpty(); }, 15000);
    }
    QString id() const { return user.peek() ? user.peek()->id : QString(); }
};

// Waits until the list holds data that satisfies `pred`.
template <typename Model, typename Pred>
bool waitList(const nv::state::Readable<nv::state::AsyncValue<QList<Model>>>& list, Pred pred,
              int ms = 15000) {
    return QTest::qWaitFor(
        [&] {
            const auto* rows = list.peek().value();
            return rows && pred(*rows);
        },
        ms);
}

template <typename Model>
const Model* findById(const QList<Model>& list, const QString& id) {
    for (const Model& m : list)
        if (m.id == id) return &m;
    return nullptr;
}

template <typename Model, typename Pred>
const Model* findIf(const QList<Model>& list, Pred pred) {
    for (const Model& m : list)
        if (pred(m)) return &m;
    return nullptr;
}

// Inserts a row with the service key (seeding only: memberships of other roles).
inline void seedRow(const QString& table, const QJsonObject& row) {
    const QByteArray key = env("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    const Reply r = http("POST", QUrl(env("SUPABASE_URL") + "/rest/v1/" + table),
                         QJsonDocument(row).toJson(QJsonDocument::Compact),
                         {{"apikey", key},
                          {"Authorization", "Bearer " + key},
                          {"Content-Type", "application/json"},
                          {"Prefer", "return=minimal"}});
    if (r.status / 100 != 2) qWarning() << "seeding" << table << "failed" << r.status << r.body;
}

// Reads rows with the service key (to check what really is stored).
inline QJsonArray serviceSelect(const QString& table, const QString& query) {
    const QByteArray key = env("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    const Reply r = http("GET", QUrl(env("SUPABASE_URL") + "/rest/v1/" + table + "?" + query), {},
                         {{"apikey", key}, {"Authorization", "Bearer " + key}});
    return QJsonDocument::fromJson(r.body).array();
}

// Whether an object of the receipts bucket can still be read (signed with the service key).
inline bool receiptExists(const QString& objectPath) {
    const QByteArray key = env("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    const Reply r =
        http("GET", QUrl(env("SUPABASE_URL") + "/storage/v1/object/authenticated/receipts/" + objectPath), {},
             {{"apikey", key}, {"Authorization", "Bearer " + key}});
    return r.status == 200;
}

} // namespace records_test
