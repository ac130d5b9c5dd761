#pragma once

#include "core/records/studio_row_stream.h"

#include "features/projects/data/project_repository.h"

namespace nv {

// The projects of the current studio: the live list (newest first; an empty list
// without a studio) and the id -> name table the other record lists attach.
class ProjectsState : public QObject {
    Q_OBJECT
public:
    // `client` and `workspaceId` must outlive this object.
    ProjectsState(ClientValue& client, state::Readable<QString>& workspaceId, QObject* parent = nullptr);

    state::Derived<std::shared_ptr<ProjectRepository>> repository;
    StudioRecordList<ProjectModel> projects; // projectsStreamProvider
    // Empty while the projects load or after they failed.
    state::Derived<ProjectNames> projectNames;

    static const StudioRowStream::Shape kStreamShape;
};

} // namespace nv
