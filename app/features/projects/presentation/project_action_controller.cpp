/*
 * Each operation hands a coroutine to ActionController::run. The coroutine reads the current
 * workspace and lets the owner or a member with the matching permission flag through. Anyone else
 * gets an AppError with the matching message. Only after that check is the repository fetched and
 * the write awaited.
 */
#include "project_action_controller.h"

namespace nv {

const QString ProjectActionController::kCannotCreate =
    QStringLiteral("You do not have permission to create projects.");
const QString ProjectActionController::kCannotEdit =
    QStringLiteral("You do not have permission to edit projects.");
const QString ProjectActionController::kCannotDelete =
    QStringLiteral("You do not have permission to delete projects.");

ProjectActionController::ProjectActionController(
    const CurrentWorkspaceValue& currentWorkspace,
    const state::Readable<std::shared_ptr<ProjectRepository>>& repository, QObject* parent)
    : ActionController(parent), current_(currentWorkspace), repository_(repository) {}

QCoro::Task<bool> ProjectActionController::createProject(ProjectModel project) {
    // The project is captured by value, and the rights are checked against the workspace as it is
    // when the task runs.
    return run([this, project]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        if (!studio.isOwner() && !studio.permissions.createProject) throw AppError(kCannotCreate);
        const auto repo = requireRepository(repository_);
        co_await repo->createProject(project);
    });
}

QCoro::Task<bool> ProjectActionController::updateProject(ProjectModel project) {
    return run([this, project]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // Editing uses its own flag, separate from creation, so a member may be able to create but
        // not edit.
        if (!studio.isOwner() && !studio.permissions.editProject) throw AppError(kCannotEdit);
        const auto repo = requireRepository(repository_);
        co_await repo->updateProject(project);
    });
}

QCoro::Task<bool> ProjectActionController::deleteProject(QString id) {
    return run([this, id]() -> QCoro::Task<> {
        const WorkspaceModel studio = requireWorkspace(current_);
        // The same owner bypass applies; the check runs before the repository is fetched.
        if (!studio.isOwner() && !studio.permissions.deleteProject) throw AppError(kCannotDelete);
        const auto repo = requireRepository(repository_);
        co_await repo->deleteProject(id);
    });
}

} // namespace nv
