#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace nv {

// The fields copyWith() may change. The release date is always taken from here:
// leaving it empty removes the date.
struct ProjectChanges {
    std::optional<QString> name = std::nullopt;
    std::optional<QStringList> platforms = std::nullopt;
    std::optional<QString> status = std::nullopt;
    std::optional<QDate> targetReleaseDate = std::nullopt;
    std::optional<double> budget = std::nullopt;
};

// One game project of a studio: its planned budget, platforms, stage and release date.
struct ProjectModel {
    QString id; // empty for a project not yet stored
    QString workspaceId;
    QString name = QStringLiteral("Untitled Project");
    QStringList platforms; // free texts; unknown ones are kept and written back
    std::optional<QDate> startDate;
    std::optional<QDate> targetReleaseDate;
    QString status = QStringLiteral("In Development"); // an option id of the stage list
    double budget = 0;                                 // planned budget; 0 means none was set
    QDateTime createdAt;

    // Throws MalformedRowError for a non-text "id"/"workspace_id"/"name"/"status", a
    // "platforms" that is neither a list nor null, or an unparsable "created_at".
    // Unparsable dates become absent and an unparsable budget 0.
    static ProjectModel fromMap(const QJsonObject& row);
    // "workspace_id", "name", "platforms", "start_date" (only when present),
    // "target_release_date" (null when absent, so an update removes it), "status", "budget".
    QJsonObject toMap() const;
    // id, workspaceId, startDate and createdAt are always kept.
    ProjectModel copyWith(const ProjectChanges& changes) const;

    // "cancelled" in any letter case: such a project shares no studio overhead.
    bool isCancelled() const;

    bool operator==(const ProjectModel&) const = default;
};

// Label and badge colour of a stage (compared lower-cased); an unknown stage shows
// its own text in slate.
QString projectStatusLabelTr(const QString& status);
quint32 projectStatusColor(const QString& status);

} // namespace nv
