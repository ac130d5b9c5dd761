#pragma once

#include "features/workspace/presentation/current_workspace.h"

#include "core/state/action_controller.h"
#include "features/projects/data/project_repository.h"

namespace nv {

// Creates, changes and deletes the current studio's projects. Each operation checks the
// member's right first (the owner passes every check) and answers true when it stored
// no error; the list follows through the change stream.
class ProjectActionController : public state::ActionController {
    Q_OBJECT
public:
    ProjectActionController(const CurrentWorkspaceValue& currentWorkspace,
                            const state::Readable<std::shared_ptr<ProjectRepository>>& repository,
                            QObject* parent = nullptr);

    QCoro::Task<bool> createProject(ProjectModel project); // needs createProject
    QCoro::Task<bool> updateProject(ProjectModel project); // needs editProject
    QCoro::Task<bool> deleteProject(QString id);           // needs deleteProject

    static const QString kCannotCreate;
    static const QString kCannotEdit;
    static const QString kCannotDelete;

private:
    const CurrentWorkspaceValue& current_;
    const state::Readable<std::shared_ptr<ProjectRepository>>& repository_;
};

} // namespace nv
