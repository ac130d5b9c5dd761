#pragma once

#include "core/config/env_store.h"
#include "core/network/supabase_config.h"
#include "core/network/supabase_providers.h"
#include "core/services/deep_link_notifier.h"

#include <QObject>

namespace nv {

// The root of the client's state: owns every feature's state for the whole run
// and is handed to the screens. Tests build a fresh one per case.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(std::optional<QString> startLink = std::nullopt,
                      SupabaseConfig::Options startup = SupabaseConfig::defaults(),
                      QObject* parent = nullptr)
        : QObject(parent), deepLink(std::move(startLink)), config(env, session, std::move(startup)) {}

    config::EnvStore env;            // the configuration file's keys
    DeepLinkNotifier deepLink;       // the start link
    SessionState session;            // backend client, auth events, current user
    SupabaseConfig config;           // one-time start-up of the backend client
};

} // namespace nv
