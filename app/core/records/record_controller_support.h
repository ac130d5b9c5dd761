#pragma once

#include "core/errors.h"
#include "core/state/value.h"

#include <memory>
#include <optional>

namespace nv {

// The refusal every record controller raises without a current studio.
inline const QString kNoActiveWorkspaceSelected = QStringLiteral("No active workspace selected.");

// The current studio, read once when an operation starts.
template <typename Studio>
Studio requireWorkspace(const state::Readable<std::optional<Studio>>& current) {
    const auto studio = current.hasError() ? std::nullopt : current.peek();
    if (!studio) throw AppError(kNoActiveWorkspaceSelected);
    return *studio;
}

// The repository of the running backend client.
template <typename Repository>
std::shared_ptr<Repository> requireRepository(const state::Readable<std::shared_ptr<Repository>>& repo) {
    const auto r = repo.hasError() ? nullptr : repo.peek();
    if (!r) throw AppError(QStringLiteral("The backend is not available."));
    return r;
}

} // namespace nv
