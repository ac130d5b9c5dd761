#pragma once

#include "core/state/async_loader.h"
#include "core/state/async_value.h"
#include "core/state/value.h"
#include "features/workspace/data/invitation_email_service.h"
#include "features/workspace/data/workspace_repository.h"

#include <nv/backend/session.h>

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace nv::config {
class EnvStore;
}
namespace nv::backend {
class SupabaseClient;
}
namespace nv::store {
class LocalStore;
}

namespace nv {

class AccountStore;

// The studio state of the running program: the user's studios, the selected and the
// current studio, its members and pending invitations, and the user's own invitations.
// Lists re-read themselves when what they depend on changes; a refresh keeps the
// previous data visible until the new answer arrives (only the first read is "loading").
class WorkspaceState : public QObject {
    Q_OBJECT
public:
    using ClientValue = state::Readable<std::shared_ptr<backend::SupabaseClient>>;
    using UserValue = state::Readable<std::optional<backend::User>>;

    struct Options {
        const config::EnvStore* env = nullptr; // for the invitation e-mail's SMTP settings
        std::shared_ptr<SmtpSender> smtp;      // null: libcurl
        std::chrono::milliseconds smtpTimeLimit = InvitationEmailService::kSmtpTimeLimit;
        QString defaultSmtpHost; // empty: the build's default
    };

    // `client` and `currentUser` must outlive this object.
    WorkspaceState(ClientValue* client, UserValue* currentUser, Options options, QObject* parent = nullptr);
    ~WorkspaceState() override;

    ClientValue& client;
    UserValue& currentUser;

    // The signed-in user's id: the user lists restart only when the account changes, not
    // when its metadata does.
    state::Derived<std::optional<QString>> currentUserId;
    // workspaceRepositoryProvider / the e-mail service: follow the backend client (null without one).
    state::Derived<std::shared_ptr<WorkspaceRepository>> repository;
    state::Derived<std::shared_ptr<InvitationEmailService>> emailService;

    // With the account's store, the studio selected last (kept in the store); otherwise every
    // start begins with the first studio.
    state::Value<std::optional<QString>> selectedWorkspaceId;
    state::Value<state::AsyncValue<QList<WorkspaceModel>>> userWorkspaces;
    // The selected studio when it is in the list, else the first; none while the list is
    // first loading, has failed or is empty.
    state::Derived<std::optional<WorkspaceModel>> currentWorkspace;
    state::Value<state::AsyncValue<QList<WorkspaceMemberModel>>> currentWorkspaceMembers;
    state::Value<state::AsyncValue<QList<WorkspaceInvitationModel>>> currentWorkspaceInvitations;
    state::Value<state::AsyncValue<QList<UserPendingInvitation>>> myPendingInvitations;

    // The studio switcher and the all-studios tab pick a studio.
    void selectWorkspace(const QString& workspaceId) { selectedWorkspaceId.set(workspaceId); }

    // Reads every list again, keeping what is shown: called when the backend answers again
    // after it could not be reached (a list that failed then loads now).
    void retryReads();

    // Shows the lists kept in the account's store before the backend answers, and keeps
    // every answer there (the store must outlive this object).
    void useStore(AccountStore* account);

    // Re-read from the backend; each finishes when its list holds the new answer (or error).
    QCoro::Task<> refreshUserWorkspaces();
    QCoro::Task<> refreshCurrentWorkspaceMembers();
    QCoro::Task<> refreshCurrentWorkspaceInvitations();
    QCoro::Task<> refreshMyPendingInvitations();

    // The rule of the current studio, for tests and other features.
    static std::optional<WorkspaceModel> pickCurrent(const state::AsyncValue<QList<WorkspaceModel>>& list,
                                                     const std::optional<QString>& selected);

private:
    // keepData: leave the shown data in place while reading (a refresh).
    QCoro::Task<> loadUserWorkspaces(bool keepData);
    QCoro::Task<> loadMembers(bool keepData);
    QCoro::Task<> loadInvitations(bool keepData);
    QCoro::Task<> loadMyPending(bool keepData);
    void onCurrentWorkspaceChanged();
    void onStoreChanged();
    // The list kept in the store under (table, scope), shown when nothing newer is.
    template <typename Model>
    bool showStored(state::AsyncLoader<QList<Model>>& loader,
                    const state::Value<state::AsyncValue<QList<Model>>>& list, const QString& table,
                    const QString& scope, QList<Model> (*parse)(const QList<QJsonObject>&), bool keepData);
    std::weak_ptr<store::LocalStore> currentStore() const;

    Options options_;
    AccountStore* account_ = nullptr;
    std::optional<QString> lastWorkspaceId_;
    // One loader per list: answers of superseded reads are dropped.
    state::AsyncLoader<QList<WorkspaceModel>> workspacesLoader_{userWorkspaces};
    state::AsyncLoader<QList<WorkspaceMemberModel>> membersLoader_{currentWorkspaceMembers};
    state::AsyncLoader<QList<WorkspaceInvitationModel>> invitationsLoader_{currentWorkspaceInvitations};
    state::AsyncLoader<QList<UserPendingInvitation>> pendingLoader_{myPendingInvitations};
};

} // namespace nv
