/*
 * Builds the projects state from the client and the workspace id: a repository made from the
 * client, the live project stream read with kStreamShape, and an id-to-name table computed from
 * that stream's list.
 */
#include "projects_state.h"

namespace nv {

const StudioRowStream::Shape ProjectsState::kStreamShape{QStringLiteral("projects"),
                                                         QStringLiteral("created_at"), false};

ProjectsState::ProjectsState(ClientValue& client, state::Readable<QString>& workspaceId, QObject* parent)
    : QObject(parent),
      repository(
          [](const std::shared_ptr<backend::SupabaseClient>& c) {
              // A null client gives a null repository, so users of `repository` must check it
              // before calling.
              return c ? std::make_shared<ProjectRepository>(c) : std::shared_ptr<ProjectRepository>();
          },
          &client),
      projects(kStreamShape, client, workspaceId, &ProjectModel::fromMap, {.emptyWithoutStudio = true}),
      projectNames(
          [](const state::AsyncValue<QList<ProjectModel>>& list) {
              ProjectNames names;
              // Both loops read only a loaded list, so one name is kept per project id.
              if (const auto* p = list.value())
                  for (const ProjectModel& m : *p) names.insert(m.id, m.name);
              return names;
          },
          &projects.list) {}

} // namespace nv
