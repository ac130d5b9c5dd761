/*
 * Holds the authentication feature's values, derived from the shared client and current-user
 * values, plus the kept invitation session and the controller.
 */
#include "auth_state.h"

#include "auth_controller.h"

namespace nv {

AuthState::AuthState(ClientValue* client, UserValue* currentUser, QObject* parent)
    : QObject(parent),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              // A null client gives a null repository, which repositoryOf turns into an AppError.
              return c ? std::make_shared<AuthRepository>(c) : std::shared_ptr<AuthRepository>();
          },
          client),
      currentUserProfile(
          [](const std::optional<backend::User>& u) {
              return u ? std::optional(AppUser::fromSupabaseUser(*u)) : std::optional<AppUser>();
          },
          currentUser),
      invitationLinkSession(std::nullopt), controller_(new AuthController(*this, this)) {}

// The controller is a child QObject, so QObject's destructor deletes it with the state.
AuthState::~AuthState() = default;

bool AuthState::keepInvitationLinkSession(const QUrl& link) {
    auto session = InvitationLinkSession::fromLink(link);
    if (!session) return false;
    // A new link replaces any session kept from an earlier one.
    invitationLinkSession.set(std::move(session));
    return true;
}

std::optional<QString> AuthState::displayName() const {
    // A profile whose derivation failed (for example a non-text name in the metadata) answers no
    // name instead of rethrowing.
    if (currentUserProfile.hasError()) return std::nullopt;
    const auto& p = currentUserProfile.peek();
    return p ? std::optional(p->displayName) : std::nullopt;
}

} // namespace nv
