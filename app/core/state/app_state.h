#pragma once

#include "core/services/deep_link_notifier.h"

#include <QObject>

namespace nv {

// The root of the client's state: owns every feature's state for the whole run
// and is handed to the screens. Tests build a fresh one per case.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(std::optional<QString> startLink = std::nullopt, QObject* parent = nullptr)
        : QObject(parent), deepLink(std::move(startLink)) {}

    DeepLinkNotifier deepLink;
};

} // namespace nv
