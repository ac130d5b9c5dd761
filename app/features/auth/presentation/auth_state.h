#pragma once

#include "core/state/value.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/domain/app_user.h"

#include <nv/backend/session.h>

#include <QUrl>

#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

class AuthController;

// The authentication feature's values: the repository bound to the backend client, the
// signed-in user's display profile, the session an invitation link carried, and the
// controller the login screen calls.
class AuthState : public QObject {
    Q_OBJECT
public:
    using ClientValue = state::Readable<std::shared_ptr<backend::SupabaseClient>>;
    using UserValue = state::Readable<std::optional<backend::User>>;

    // `client` and `currentUser` must outlive this object.
    AuthState(ClientValue* client, UserValue* currentUser, QObject* parent = nullptr);
    ~AuthState() override;

    // authRepositoryProvider: null while there is no backend client.
    state::Derived<std::shared_ptr<AuthRepository>> repository;
    // currentUserProfileProvider: follows every change of the signed-in user (a new
    // display name shows at once).
    state::Derived<std::optional<AppUser>> currentUserProfile;
    // Kept aside from an invitation link until the invited sign-up is completed.
    state::Value<std::optional<InvitationLinkSession>> invitationLinkSession;

    // Keeps the session an invitation link carries; answers whether it held one.
    bool keepInvitationLinkSession(const QUrl& link);

    // The profile's display name, for the studio controller's invitation e-mails.
    std::optional<QString> displayName() const;

    AuthController& controller() { return *controller_; }

private:
    AuthController* controller_;
};

} // namespace nv
