/*
 * Keeps the backend client and its latest authentication event as state values and derives the
 * signed-in user from both.
 */
#include "supabase_providers.h"

#include <nv/backend/supabase_client.h>

namespace nv {

namespace {
std::optional<backend::User> userOf(const std::shared_ptr<backend::SupabaseClient>& c,
                                    const std::optional<AuthEvent>& e) {
    // Once an event has arrived it decides; before that, the restored session does.
    if (e) return e->session ? std::optional(e->session->user) : std::nullopt;
    return c ? c->auth().currentUser() : std::nullopt;
}
} // namespace

SessionState::SessionState(QObject* parent) : QObject(parent), currentUser(&userOf, &client, &authEvents) {}

SessionState::~SessionState() { QObject::disconnect(subscription_); }

void SessionState::setClient(std::shared_ptr<backend::SupabaseClient> c) {
    QObject::disconnect(subscription_);
    // Clearing the event before switching clients makes the derived user fall back to the new
    // client's restored session, not the old client's event.
    authEvents.set(std::nullopt);
    client.set(c);
    // A null client leaves no subscription, so the user reads as none.
    if (!c) return;
    subscription_ = c->auth().onAuthStateChange(this, [this](const backend::AuthState& s) {
        authEvents.set(AuthEvent{s.event, s.session});
    });
}

} // namespace nv
