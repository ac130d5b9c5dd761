#include "workspace_state.h"

#include <nv/backend/error.h>

namespace nv {

using state::AsyncValue;

namespace {

template <typename T>
void markLoading(state::Value<AsyncValue<T>>& v, bool keepData) {
    if (!keepData || !v.peek().hasData()) v.set(AsyncValue<T>::loading());
}

// A read that failed because the backend could not be reached leaves the data already
// shown in place; the read is repeated when the backend answers again.
bool keepsShownData(const std::exception& e, bool keepData, bool hasData) {
    const auto* b = dynamic_cast<const backend::BackendError*>(&e);
    return keepData && hasData && b && b->isNetworkError();
}

QString errorText(const std::exception& e) {
    const QString s = QString::fromUtf8(e.what());
    return s.isEmpty() ? QStringLiteral("Unknown error") : s;
}

} // namespace

WorkspaceState::WorkspaceState(ClientValue* clientValue, UserValue* userValue,
                               Options options, QObject* parent)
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
      selectedWorkspaceId(std::nullopt),
      userWorkspaces(AsyncValue<QList<WorkspaceModel>>::loading()),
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
    connect(&currentWorkspace, &state::Observable::changed, this,
            &WorkspaceState::onCurrentWorkspaceChanged);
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
    const quint64 gen = ++workspacesGen_;
    const auto repo = repository.peek();
    const auto user = currentUser.hasError() ? std::nullopt : currentUser.peek();
    if (!repo || !user) {
        userWorkspaces.set(AsyncValue<QList<WorkspaceModel>>::data({}));
        co_return;
    }
    markLoading(userWorkspaces, keepData);
    QPointer<WorkspaceState> self(this);
    AsyncValue<QList<WorkspaceModel>> result;
    try {
        result = AsyncValue<QList<WorkspaceModel>>::data(co_await repo->getUserWorkspaces(user->id));
    } catch (const std::exception& e) {
        if (self && keepsShownData(e, keepData, userWorkspaces.peek().hasData())) co_return;
        result = AsyncValue<QList<WorkspaceModel>>::error(errorText(e));
    }
    if (!self || gen != workspacesGen_) co_return;
    userWorkspaces.set(std::move(result));
}

QCoro::Task<> WorkspaceState::loadMembers(bool keepData) {
    const quint64 gen = ++membersGen_;
    const auto repo = repository.peek();
    const auto current = currentWorkspace.peek();
    if (!repo || !current) {
        currentWorkspaceMembers.set(AsyncValue<QList<WorkspaceMemberModel>>::data({}));
        co_return;
    }
    markLoading(currentWorkspaceMembers, keepData);
    QPointer<WorkspaceState> self(this);
    AsyncValue<QList<WorkspaceMemberModel>> result;
    try {
        result = AsyncValue<QList<WorkspaceMemberModel>>::data(co_await repo->getWorkspaceMembers(current->id));
    } catch (const std::exception& e) {
        if (self && keepsShownData(e, keepData, currentWorkspaceMembers.peek().hasData())) co_return;
        result = AsyncValue<QList<WorkspaceMemberModel>>::error(errorText(e));
    }
    if (!self || gen != membersGen_) co_return;
    currentWorkspaceMembers.set(std::move(result));
}

QCoro::Task<> WorkspaceState::loadInvitations(bool keepData) {
    const quint64 gen = ++invitationsGen_;
    const auto repo = repository.peek();
    const auto current = currentWorkspace.peek();
    if (!repo || !current) {
        currentWorkspaceInvitations.set(AsyncValue<QList<WorkspaceInvitationModel>>::data({}));
        co_return;
    }
    markLoading(currentWorkspaceInvitations, keepData);
    QPointer<WorkspaceState> self(this);
    AsyncValue<QList<WorkspaceInvitationModel>> result;
    try {
        result = AsyncValue<QList<WorkspaceInvitationModel>>::data(
            co_await repo->getPendingInvitations(current->id));
    } catch (const std::exception& e) {
        if (self && keepsShownData(e, keepData, currentWorkspaceInvitations.peek().hasData())) co_return;
        result = AsyncValue<QList<WorkspaceInvitationModel>>::error(errorText(e));
    }
    if (!self || gen != invitationsGen_) co_return;
    currentWorkspaceInvitations.set(std::move(result));
}

QCoro::Task<> WorkspaceState::loadMyPending(bool keepData) {
    const quint64 gen = ++pendingGen_;
    const auto repo = repository.peek();
    const auto user = currentUser.hasError() ? std::nullopt : currentUser.peek();
    if (!repo || !user) {
        myPendingInvitations.set(AsyncValue<QList<UserPendingInvitation>>::data({}));
        co_return;
    }
    markLoading(myPendingInvitations, keepData);
    QPointer<WorkspaceState> self(this);
    AsyncValue<QList<UserPendingInvitation>> result;
    try {
        result = AsyncValue<QList<UserPendingInvitation>>::data(co_await repo->getMyPendingInvitations());
    } catch (const std::exception& e) {
        if (self && keepsShownData(e, keepData, myPendingInvitations.peek().hasData())) co_return;
        result = AsyncValue<QList<UserPendingInvitation>>::error(errorText(e));
    }
    if (!self || gen != pendingGen_) co_return;
    myPendingInvitations.set(std::move(result));
}

} // namespace nv
