#pragma once

#include "core/config/env_store.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

class SessionState;

// One-time start-up of the backend client: loads the configuration file, reads
// the backend address and public key (or the build's defaults), creates the
// client and waits for it to restore the stored session.
class SupabaseConfig {
public:
    using ClientFactory =
        std::function<std::shared_ptr<backend::SupabaseClient>(const QUrl&, const QString&)>;

    struct Options {
        QString envPath;                            // the configuration file
        std::chrono::milliseconds envLimit{5000};   // configuration load
        std::chrono::milliseconds initLimit{10000}; // client initialisation
        config::EnvStore::Reader reader;            // tests: a slow or failing file
        ClientFactory makeClient;                   // tests: another client
        QString defaultUrl;                         // the build's defaults
        QString defaultAnonKey;
    };

    SupabaseConfig(config::EnvStore& env, SessionState& session, Options options);

    // Returns at once after a successful run. Throws the not-initialised error when
    // the configuration could not be loaded, and the client's error when it could
    // not be created; the flag then stays false and a later call starts over.
    QCoro::Task<> initialize();
    bool isInitialized() const { return initialized_; }

    // The build's default backend address and key.
    static Options defaults();

private:
    config::EnvStore& env_;
    SessionState& session_;
    Options options_;
    bool initialized_ = false;
};

} // namespace nv
