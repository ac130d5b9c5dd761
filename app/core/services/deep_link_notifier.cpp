/*
 * Returns the second process argument as the start link when there is one.
 */
#include "deep_link_notifier.h"

#include <QStringList>

namespace nv {

std::optional<QString> startLinkFromArguments(const QStringList& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    return arguments.at(1);
}

} // namespace nv
