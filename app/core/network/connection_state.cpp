/*
 * Tracks whether the current backend client can be reached and retries with a back-off while it
 * cannot. follow() re-subscribes to the client's monitor whenever the client value changes, and
 * onReachability() mirrors each report into `reachable` and arms the single-shot timer. attempt()
 * sends one probe and re-arms the timer with the next pause.
 */
#include "connection_state.h"

#include <nv/backend/supabase_client.h>

#include <QPointer>

namespace nv {

namespace {

QCoro::Task<> askHealth(backend::SupabaseClient& client) {
    backend::HttpRequest r;
    QUrl u = client.url();
    QString path = u.path();
    while (path.endsWith(u'/')) path.chop(1);
    u.setPath(path + QStringLiteral("/auth/v1/health"));
    r.url = u;
    r.timeout = std::chrono::seconds(5);
    co_await client.auth().send(std::move(r), backend::Service::Auth);
}

// The shared_ptr copy keeps the client alive while the probe runs.
QCoro::Task<> runProbe(ConnectionState::Probe probe, std::shared_ptr<backend::SupabaseClient> client) {
    try {
        co_await probe(*client);
    } catch (const std::exception&) {
        // The monitor has seen the failure; the next attempt follows the back-off.
    }
}

} // namespace

ConnectionState::ConnectionState(ClientValue* client, Options options, QObject* parent)
    : QObject(parent), client_(*client), options_(std::move(options)) {
    if (!options_.probe) options_.probe = &askHealth;
    if (options_.backoff.empty()) options_.backoff.push_back(std::chrono::seconds(5));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ConnectionState::attempt);
    connect(&client_, &state::Observable::changed, this, &ConnectionState::follow);
    follow();
}

void ConnectionState::follow() {
    QObject::disconnect(subscription_);
    timer_.stop();
    step_ = 0;
    // No client, or an error, leaves nothing to retry, so the state reads reachable.
    const auto client = client_.hasError() ? nullptr : client_.peek();
    if (!client) {
        reachable.set(true);
        return;
    }
    subscription_ = connect(&client->connection(), &backend::ConnectionMonitor::reachabilityChanged, this,
                            &ConnectionState::onReachability);
    onReachability(client->connection().isReachable());
}

void ConnectionState::onReachability(bool ok) {
    const bool was = reachable.peek();
    reachable.set(ok);
    if (ok) {
        timer_.stop();
        step_ = 0;
        if (!was) emit restored();
        return;
    }
    // The timer is only started when idle, so repeated failure reports do not push the attempt
    // back.
    if (!timer_.isActive()) timer_.start(options_.backoff[std::min(step_, options_.backoff.size() - 1)]);
}

void ConnectionState::attempt() {
    const auto client = client_.hasError() ? nullptr : client_.peek();
    if (!client || reachable.peek()) return;
    // With the default 1, 2, 3, 5 s back-off the first attempt comes after 1 s, then 2, 3, 5, 5 s
    // and so on, the index stopping at the last entry.
    step_ = std::min(step_ + 1, options_.backoff.size() - 1);
    // The next attempt is due whatever this one does; an answer stops it.
    timer_.start(options_.backoff[step_]);
    runProbe(options_.probe, client);
}

std::chrono::milliseconds ConnectionState::nextAttemptIn() const {
    if (!timer_.isActive()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(timer_.remainingTime());
}

} // namespace nv
