#pragma once

#include "revenue_source.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace nv {

// One amount that reached the studio on a day from a source; tied to a project or
// general studio income.
struct RevenueModel {
    QString id; // empty for a revenue not yet stored
    QString workspaceId;
    std::optional<QString> projectId;
    std::optional<QString> projectName; // in memory only, for display and search
    double amount = 0;                  // in the studio's currency
    QDateTime date;                     // the day the money was collected
    QString source = QStringLiteral("other");
    QDateTime createdAt;

    // `projectName` wins over a joined "projects" row's name. Throws MalformedRowError
    // for a non-text id, studio, project id or source, or an unparsable date.
    static RevenueModel fromMap(const QJsonObject& row,
                                const std::optional<QString>& projectName = std::nullopt);
    // "workspace_id", "project_id" (always; null when absent or empty, so an update can
    // unlink the project), "amount", "date" (date text), "source".
    QJsonObject toMap() const;

    const RevenueSource& sourceInfo() const { return RevenueSource::findById(source); }
    bool isProjectRevenue() const { return projectId && !projectId->isEmpty(); }

    bool operator==(const RevenueModel&) const = default;
};

// Figures over a list of revenues.
struct RevenueSummaryStats {
    double totalAmount = 0;
    double projectAmount = 0;
    double generalAmount = 0;
    int count = 0;

    static RevenueSummaryStats of(const QList<RevenueModel>& revenues);
    bool operator==(const RevenueSummaryStats&) const = default;
};

// The filters of the revenue list.
struct RevenueFilter {
    QString query;                  // matched on the English source label and project name
    std::optional<QString> source;  // compared ignoring letter case
    std::optional<QString> project; // a project id or kGeneralProjectFilter
};

// The marker that selects records without a project.
inline const QString kGeneralProjectFilter = QStringLiteral("__general__");

// Revenues of `workspaceId` that pass the filter, in the given order.
QList<RevenueModel> filterRevenues(const QList<RevenueModel>& revenues, const QString& workspaceId,
                                   const RevenueFilter& filter);

} // namespace nv
