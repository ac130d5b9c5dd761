#pragma once

#include "core/state/value.h"

#include <nv/backend/session.h>

#include <memory>
#include <optional>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// The latest authentication event (kind and session), comparable so that the
// state layer notifies only on real changes.
struct AuthEvent {
    backend::AuthChangeEvent event = backend::AuthChangeEvent::InitialSession;
    std::optional<backend::Session> session;
    bool operator==(const AuthEvent&) const = default;
};

// The backend session of the running program:
//  - `client`: the single backend client, set when start-up creates it
//  - `authEvents`: the latest authentication event (replayed to late readers)
//  - `currentUser`: the signed-in user, or none
class SessionState : public QObject {
    Q_OBJECT
public:
    explicit SessionState(QObject* parent = nullptr);
    ~SessionState() override;

    state::Value<std::shared_ptr<backend::SupabaseClient>> client;
    state::Value<std::optional<AuthEvent>> authEvents;
    state::Derived<std::optional<backend::User>> currentUser;

    // Installs the client and follows its authentication events.
    void setClient(std::shared_ptr<backend::SupabaseClient> c);
    bool isSignedIn() const { return currentUser.peek().has_value(); }

private:
    QMetaObject::Connection subscription_;
};

} // namespace nv
