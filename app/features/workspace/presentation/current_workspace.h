#pragma once

#include "core/records/record_controller_support.h"
#include "core/state/value.h"
#include "features/workspace/domain/workspace_model.h"

#include <optional>

namespace nv {

// The current studio as the record features read it (none while nobody is signed in
// or the user has no studio).
using CurrentWorkspaceValue = state::Readable<std::optional<WorkspaceModel>>;

} // namespace nv
