/*
 * Wraps the Supabase client for the "projects" table. Each method builds one query and awaits its
 * execute(), so any failure the client raises leaves the coroutine unchanged.
 */
#include "project_repository.h"

#include <nv/backend/supabase_client.h>

namespace nv {

const QString ProjectRepository::kTable = QStringLiteral("projects");

ProjectRepository::ProjectRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

QCoro::Task<> ProjectRepository::createProject(ProjectModel project) {
    // toMap() carries no id or created_at, so the backend supplies them for the new row.
    const QJsonObject row = project.toMap();
    co_await client_->from(kTable).insert(row).execute();
}

QCoro::Task<> ProjectRepository::updateProject(ProjectModel project) {
    const QJsonObject values = project.toMap();
    // Filters on project.id; start_date is sent only when present, so an update never clears it.
    const auto query = client_->from(kTable).update(values).eq(QStringLiteral("id"), project.id);
    co_await query.execute();
}

QCoro::Task<> ProjectRepository::deleteProject(QString id) {
    // Removes the row or rows whose id equals the given value.
    const auto query = client_->from(kTable).remove().eq(QStringLiteral("id"), id);
    co_await query.execute();
}

} // namespace nv
