/*
 * Converts project rows between backend JSON and ProjectModel, applies partial edits through
 * copyWith, and maps stage texts to Turkish labels and palette colours. fromMap requires id and
 * workspace_id and falls back to the struct defaults for a missing name or status. toMap produces
 * the write shape, which leaves out id and created_at.
 */
#include "project_model.h"

#include "core/config/app_palette.h"
#include "core/records/record_fields.h"

#include "core/records/row_reader.h"

#include <QJsonArray>

namespace nv {

namespace {
constexpr const char* kRecord = "ProjectModel";
}

ProjectModel ProjectModel::fromMap(const QJsonObject& row) {
    ProjectModel p;
    p.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    p.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    // value_or keeps the default "Untitled Project" when the row has no name.
    p.name = rows::optionalText(row, QStringLiteral("name"), kRecord).value_or(p.name);
    p.platforms = records::textList(row, QStringLiteral("platforms"), true, kRecord);
    p.startDate = records::lenientDate(row, QStringLiteral("start_date"));
    p.targetReleaseDate = records::lenientDate(row, QStringLiteral("target_release_date"));
    p.status = rows::optionalText(row, QStringLiteral("status"), kRecord).value_or(p.status);
    p.budget = records::amount(row, QStringLiteral("budget"));
    // A missing created_at becomes the time of reading, so reading the same row twice can give
    // different values.
    p.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), QDateTime::currentDateTime(), kRecord);
    return p;
}

QJsonObject ProjectModel::toMap() const {
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("platforms"), QJsonArray::fromStringList(platforms));
    // Left out rather than nulled when absent, so writing a model never erases a stored start
    // date.
    if (startDate) m.insert(QStringLiteral("start_date"), records::dateText(*startDate));
    // An explicit null, unlike start_date, so clearing the release date reaches the backend.
    m.insert(QStringLiteral("target_release_date"), targetReleaseDate
                                                        ? QJsonValue(records::dateText(*targetReleaseDate))
                                                        : QJsonValue(QJsonValue::Null));
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("budget"), budget);
    return m;
}

ProjectModel ProjectModel::copyWith(const ProjectChanges& c) const {
    ProjectModel p = *this;
    if (c.name) p.name = *c.name;
    if (c.platforms) p.platforms = *c.platforms;
    if (c.status) p.status = *c.status;
    // Assigned unconditionally: copyWith with default ProjectChanges removes the release date,
    // while every other field is kept.
    p.targetReleaseDate = c.targetReleaseDate;
    if (c.budget) p.budget = *c.budget;
    return p;
}

bool ProjectModel::isCancelled() const { return status.toLower() == u"cancelled"; }

// Matching is on the lower-cased text, so "Released" and "released" give the same label; an
// unknown stage is returned exactly as given.
QString projectStatusLabelTr(const QString& status) {
    const QString s = status.toLower();
    if (s == u"in development") return QStringLiteral("Geliştirme Aşamasında");
    if (s == u"pre-production") return QStringLiteral("Ön Yapım");
    if (s == u"released") return QStringLiteral("Yayınlandı");
    if (s == u"cancelled") return QStringLiteral("İptal Edildi");
    return status;
}

// Uses the same lower-cased matching as the label, so a stage's label and colour always
// correspond; anything unmatched gets the "other" colour.
quint32 projectStatusColor(const QString& status) {
    const QString s = status.toLower();
    if (s == u"in development") return palette::projectStatus::inDevelopment;
    if (s == u"pre-production") return palette::projectStatus::preProduction;
    if (s == u"released") return palette::projectStatus::released;
    if (s == u"cancelled") return palette::projectStatus::cancelled;
    return palette::projectStatus::other;
}

} // namespace nv
