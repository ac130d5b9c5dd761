#include "workspace_state.h"

#include "core/records/account_store.h"

#include <nv/backend/error.h>

#include <QDebug>
#include <QSet>

namespace nv {

using state::AsyncValue;

namespace {

// A refresh that failed because the backend could not be reached leaves the data already
// shown in place; the read is repeated when the backend answers again.
template <typename T>
state::AnswerHook keepShownDataOffline(const state::Value<AsyncValue<T>>& list, bool keepData) {
    if (!keepData) return {};
    return [&list](const std::exception_ptr& failure) {
        if (!failure || !list.peek().hasData()) return false;
        try {
            std::rethrow_exception(failure);
        } catch (const backend::BackendError& e) {
            return e.isNetworkError();
        } catch (...) {}
        return false;
    };
}

// The lists as the local store keeps them: the account's own lists under the user's id,
// a studio's under the studio's id.
const QString kStudios = QStringLiteral("user_workspaces");
const QString kMyInvitations = QStringLiteral("my_invitations");
const QString kMembers = QStringLiteral("workspace_members");
const QString kInvitations = QStringLiteral("workspace_invitations");
const QString kLastStudio = QStringLiteral("last_studio");

// Reads a list's rows, turns them into records and keeps the rows in the store. Rows that
// do not make records are not kept. `account`: the scope of the account's own lists;
// when given, the list is the account's studios and the store forgets every studio that
// is no longer among them.
template <typename Model>
QCoro::Task<QList<Model>> keptRows(QCoro::Task<QList<QJsonObject>> read,
                                   std::weak_ptr<store::LocalStore> kept, QString table, QString scope,
                                   QList<Model> (*parse)(const QList<QJsonObject>&), QString account = {}) {
    const QList<QJsonObject> rows = co_await read;
    QList<Model> models = parse(rows);
    if (const auto s = kept.lock()) {
        s->saveList(table, scope, rows, store::ListState{{}, {}, QDateTime::currentDateTimeUtc()});
        if (!account.isEmpty()) {
            QSet<QString> studios{account};
            for (const QJsonObject& r : rows) studios.insert(r.value(QLatin1String("id")).toString());
            for (const QString& other : s->allScopes())
                if (!studios.contains(other)) s->removeScope(other);
        }
    }
    co_return models;
}

} // namespace

WorkspaceState::WorkspaceState(ClientValue* clientValue, UserValue* userValue, Options options,
                               QObject* parent)
    : QObject(parent), client(*clientValue), currentUser(*userValue),
      currentUserId(
          [](const std::optional<backend::User>& u) {
              return u ? std::optional(u->id) : std::optional<QString>();
          },
          userValue),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              return c ? std::make_shared<WorkspaceRepository>(c) : std::shared_ptr<WorkspaceRepository>();
          },
          clientValue),
      emailService(
          [options](const std::shared_ptr<backend::SupabaseClient>& c) {
              auto s = std::make_shared<InvitationEmailService>(options.env, c, options.smtp,
                                                                options.defaultSmtpHost);
              s->setSmtpTimeLimit(options.smtpTimeLimit);
              return s;
          },
          clientValue),
      selectedWorkspaceId(std::nullopt), userWorkspaces(AsyncValue<QList<WorkspaceModel>>::loading()),
      currentWorkspace(&WorkspaceState::pickCurrent, &userWorkspaces, &selectedWorkspaceId),
      currentWorkspaceMembers(AsyncValue<QList<WorkspaceMemberModel>>::data({})),
      currentWorkspaceInvitations(AsyncValue<QList<WorkspaceInvitationModel>>::data({})),
      myPendingInvitations(AsyncValue<QList<UserPendingInvitation>>::loading()),
      options_(std::move(options)) {
    auto restartUserLists = [this] {
        loadUserWorkspaces(false);
        loadMyPending(false);
    };
    // Signing out, or another account, starts again with the first studio.
    connect(&currentUserId, &state::Observable::changed, this, [this, restartUserLists] {
        selectedWorkspaceId.set(std::nullopt);
        restartUserLists();
    });
    connect(&repository, &state::Observable::changed, this, restartUserLists);
    connect(&currentWorkspace, &state::Observable::changed, this, &WorkspaceState::onCurrentWorkspaceChanged);
    restartUserLists();
}

WorkspaceState::~WorkspaceState() = default;

std::optional<WorkspaceModel> WorkspaceState::pickCurrent(const AsyncValue<QList<WorkspaceModel>>& list,
                                                          const std::optional<QString>& selected) {
    const QList<WorkspaceModel>* studios = list.value();
    if (!studios || studios->isEmpty()) return std::nullopt;
    if (selected)
        for (const WorkspaceModel& w : *studios)
            if (w.id == *selected) return w;
    return studios->first();
}

void WorkspaceState::onCurrentWorkspaceChanged() {
    const auto current = currentWorkspace.peek();
    const std::optional<QString> id = current ? std::optional(current->id) : std::nullopt;
    // Another studio starts its lists afresh; the same studio (renamed, …) keeps them shown.
    const bool sameStudio = id == lastWorkspaceId_;
    lastWorkspaceId_ = id;
    loadMembers(sameStudio);
    loadInvitations(sameStudio);
}

void WorkspaceState::useStore(AccountStore* account) {
    account_ = account;
    connect(&account->store, &state::Observable::changed, this, &WorkspaceState::onStoreChanged);
    connect(&selectedWorkspaceId, &state::Observable::changed, this, [this] {
        const auto s = currentStore().lock();
        const auto id = selectedWorkspaceId.peek();
        if (s && id) s->setMeta(kLastStudio, *id);
    });
    onStoreChanged();
}

void WorkspaceState::onStoreChanged() {
    const auto s = currentStore().lock();
    if (!s) return;
    if (!selectedWorkspaceId.peek())
        if (const auto last = s->meta(kLastStudio)) selectedWorkspaceId.set(*last);
    // What the store holds is shown now; the backend's answer follows.
    loadUserWorkspaces(true);
    loadMyPending(true);
    loadMembers(true);
    loadInvitations(true);
}

std::weak_ptr<store::LocalStore> WorkspaceState::currentStore() const {
    return account_ ? account_->store.peek() : nullptr;
}

template <typename Model>
bool WorkspaceState::showStored(state::AsyncLoader<QList<Model>>& loader,
                                const state::Value<AsyncValue<QList<Model>>>& list, const QString& table,
                                const QString& scope, QList<Model> (*parse)(const QList<QJsonObject>&),
                                bool keepData) {
    // Data already shown for the same list stays; another studio's is replaced.
    const auto s = currentStore().lock();
    if (!s || (keepData && list.peek().hasData())) return false;
    const auto kept = s->list(table, scope);
    if (!kept) return false;
    try {
        loader.set(parse(kept->rows));
    } catch (const std::exception& e) {
        qWarning().noquote() << "[WorkspaceState] a stored" << table << "list cannot be read:" << e.what();
        return false;
    }
    return true;
}

void WorkspaceState::retryReads() {
    loadUserWorkspaces(true);
    loadMyPending(true);
    // The current studio's lists follow a changed current studio on their own.
    loadMembers(true);
    loadInvitations(true);
}

QCoro::Task<> WorkspaceState::refreshUserWorkspaces() { return loadUserWorkspaces(true); }
QCoro::Task<> WorkspaceState::refreshCurrentWorkspaceMembers() { return loadMembers(true); }
QCoro::Task<> WorkspaceState::refreshCurrentWorkspaceInvitations() { return loadInvitations(true); }
QCoro::Task<> WorkspaceState::refreshMyPendingInvitations() { return loadMyPending(true); }

QCoro::Task<> WorkspaceState::loadUserWorkspaces(bool keepData) {
    const auto repo = repository.peek();
    const auto user = currentUser.valueOr(std::nullopt);
    if (!repo || !user) {
        workspacesLoader_.set({});
        co_return;
    }
    if (showStored(workspacesLoader_, userWorkspaces, kStudios, user->id,
                   &WorkspaceRepository::parseUserWorkspaces, keepData))
        keepData = true;
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = user->id, kept = currentStore()] {
        return keptRows<WorkspaceModel>(repo->userWorkspaceRows(id), kept, kStudios, id,
                                        &WorkspaceRepository::parseUserWorkspaces, id);
    };
    auto hook = keepShownDataOffline(userWorkspaces, keepData);
    co_await workspacesLoader_.load(this, keepData, std::move(fetch), std::move(hook));
}

QCoro::Task<> WorkspaceState::loadMembers(bool keepData) {
    const auto repo = repository.peek();
    const auto current = currentWorkspace.peek();
    if (!repo || !current) {
        membersLoader_.set({});
        co_return;
    }
    if (showStored(membersLoader_, currentWorkspaceMembers, kMembers, current->id,
                   &WorkspaceRepository::parseMembers, keepData))
        keepData = true;
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = current->id, kept = currentStore()] {
        return keptRows<WorkspaceMemberModel>(repo->workspaceMemberRows(id), kept, kMembers, id,
                                              &WorkspaceRepository::parseMembers);
    };
    auto hook = keepShownDataOffline(currentWorkspaceMembers, keepData);
    co_await membersLoader_.load(this, keepData, std::move(fetch), std::move(hook));
}

QCoro::Task<> WorkspaceState::loadInvitations(bool keepData) {
    const auto repo = repository.peek();
    const auto current = currentWorkspace.peek();
    if (!repo || !current) {
        invitationsLoader_.set({});
        co_return;
    }
    if (showStored(invitationsLoader_, currentWorkspaceInvitations, kInvitations, current->id,
                   &WorkspaceRepository::parseInvitations, keepData))
        keepData = true;
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = current->id, kept = currentStore()] {
        return keptRows<WorkspaceInvitationModel>(repo->pendingInvitationRows(id), kept, kInvitations, id,
                                                  &WorkspaceRepository::parseInvitations);
    };
    auto hook = keepShownDataOffline(currentWorkspaceInvitations, keepData);
    co_await invitationsLoader_.load(this, keepData, std::move(fetch), std::move(hook));
}

QCoro::Task<> WorkspaceState::loadMyPending(bool keepData) {
    const auto repo = repository.peek();
    const auto user = currentUser.valueOr(std::nullopt);
    if (!repo || !user) {
        pendingLoader_.set({});
        co_return;
    }
    if (showStored(pendingLoader_, myPendingInvitations, kMyInvitations, user->id,
                   &WorkspaceRepository::parseMyPendingInvitations, keepData))
        keepData = true;
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = user->id, kept = currentStore()] {
        return keptRows<UserPendingInvitation>(repo->myPendingInvitationRows(), kept, kMyInvitations, id,
                                               &WorkspaceRepository::parseMyPendingInvitations);
    };
    auto hook = keepShownDataOffline(myPendingInvitations, keepData);
    co_await pendingLoader_.load(this, keepData, std::move(fetch), std::move(hook));
}

} // namespace nv
