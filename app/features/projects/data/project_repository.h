#pragma once

#include "features/projects/domain/project_model.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv::backend {
class SupabaseClient;
}

namespace nv {

// Reads and writes the table "projects". Backend errors pass through; an update or
// delete that the backend refuses or that changes no row fails (NoRowsAffected).
class ProjectRepository {
public:
    explicit ProjectRepository(std::shared_ptr<backend::SupabaseClient> client);

    // The live list is ProjectsState::projects (a StudioRowStream, newest first).
    QCoro::Task<> createProject(ProjectModel project);
    QCoro::Task<> updateProject(ProjectModel project);
    QCoro::Task<> deleteProject(QString id);

    static const QString kTable; // "projects"

    backend::SupabaseClient* client() const { return client_.get(); }

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
