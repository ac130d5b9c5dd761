#pragma once

#include "core/state/value.h"

#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Whether the backend can be reached, as every request of the backend client tells it.
// While it cannot, the backend is asked again after growing pauses (the back-off); the
// first answer sets `reachable` again and emits restored(), on which the failed reads
// are repeated. Change streams reconnect on their own.
class ConnectionState : public QObject {
    Q_OBJECT
public:
    using ClientValue = state::Readable<std::shared_ptr<backend::SupabaseClient>>;
    // Asks the backend anything; any answer counts. Its failures are expected.
    using Probe = std::function<QCoro::Task<>(backend::SupabaseClient&)>;

    struct Options {
        std::vector<std::chrono::milliseconds> backoff{std::chrono::seconds(1), std::chrono::seconds(2),
                                                       std::chrono::seconds(3), std::chrono::seconds(5)};
        Probe probe; // empty: the authentication service's health address
    };

    // `client` must outlive this object.
    ConnectionState(ClientValue* client, Options options, QObject* parent = nullptr);
    explicit ConnectionState(ClientValue* client, QObject* parent = nullptr)
        : ConnectionState(client, Options{}, parent) {}

    state::Value<bool> reachable{true};

    // The pause before the next attempt (for tests and diagnostics); zero while reachable.
    std::chrono::milliseconds nextAttemptIn() const;

signals:
    // The backend answers again after it could not be reached.
    void restored();

private:
    void follow();
    void onReachability(bool ok);
    void attempt();

    ClientValue& client_;
    Options options_;
    QTimer timer_;
    std::size_t step_ = 0;
    QMetaObject::Connection subscription_;
};

} // namespace nv
