#pragma once

#include "core/state/value.h"

#include <optional>

namespace nv {

// The link the program was started with (first command-line argument), kept
// until the screen that consumes it clears it.
class DeepLinkNotifier {
public:
    explicit DeepLinkNotifier(std::optional<QString> initial = std::nullopt) : link(std::move(initial)) {}

    state::Value<std::optional<QString>> link;

    void clear() { link.set(std::nullopt); }
};

// The start link from the process arguments: the first argument after the
// program name, or none.
std::optional<QString> startLinkFromArguments(const QStringList& arguments);

} // namespace nv
