#include "workspace_state.h"

#include <nv/backend/error.h>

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
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = user->id] { return repo->getUserWorkspaces(id); };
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
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = current->id] { return repo->getWorkspaceMembers(id); };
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
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo, id = current->id] { return repo->getPendingInvitations(id); };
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
    // Built before the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto fetch = [repo] { return repo->getMyPendingInvitations(); };
    auto hook = keepShownDataOffline(myPendingInvitations, keepData);
    co_await pendingLoader_.load(this, keepData, std::move(fetch), std::move(hook));
}

} // namespace nv
