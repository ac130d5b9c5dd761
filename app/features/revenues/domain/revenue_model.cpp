/*
 * Converts revenue rows to and from the backend's JSON form, sums a list into totals and filters a
 * list for the revenue screen. fromMap and toMap mirror each other, except that id and created_at
 * are read but never written.
 */
#include "revenue_model.h"

#include "core/records/record_fields.h"
#include "core/records/row_reader.h"

#include <algorithm>

namespace nv {

namespace {
constexpr const char* kRecord = "RevenueModel";
}

RevenueModel RevenueModel::fromMap(const QJsonObject& row, const std::optional<QString>& projectName) {
    RevenueModel r;
    r.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    r.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    r.projectId = rows::optionalText(row, QStringLiteral("project_id"), kRecord);
    // A name given by the caller wins; otherwise the name is taken from the row's joined project
    // data, if any.
    r.projectName = projectName ? projectName : records::joinedProjectName(row, kRecord);
    r.amount = records::amount(row, QStringLiteral("amount"));
    // One timestamp is the fallback for both a missing date and a missing created_at, so the two
    // agree.
    const QDateTime now = QDateTime::currentDateTime();
    r.date = rows::dateTimeOr(row, QStringLiteral("date"), now, kRecord);
    // A missing source keeps the default "other".
    r.source = rows::optionalText(row, QStringLiteral("source"), kRecord).value_or(r.source);
    r.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), now, kRecord);
    return r;
}

QJsonObject RevenueModel::toMap() const {
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("project_id"), records::idOrNull(projectId));
    m.insert(QStringLiteral("amount"), amount);
    m.insert(QStringLiteral("date"), records::dateText(date));
    m.insert(QStringLiteral("source"), source);
    return m;
}

RevenueSummaryStats RevenueSummaryStats::of(const QList<RevenueModel>& revenues) {
    RevenueSummaryStats s;
    for (const RevenueModel& r : revenues) {
        // Each amount counts once in the total and in exactly one part: a project revenue of 100
        // and a general one of 50 give total 150, project 100, general 50, count 2.
        s.totalAmount += r.amount;
        (r.isProjectRevenue() ? s.projectAmount : s.generalAmount) += r.amount;
    }
    s.count = int(revenues.size());
    return s;
}

QList<RevenueModel> filterRevenues(const QList<RevenueModel>& revenues, const QString& workspaceId,
                                   const RevenueFilter& filter) {
    const QString q = filter.query.toLower().trimmed();
    const QString source = filter.source ? filter.source->toLower() : QString();
    // With no query, source or project filter and every row already in the studio, the input list
    // is returned as is.
    if (q.isEmpty() && source.isEmpty() && !filter.project &&
        std::all_of(revenues.begin(), revenues.end(),
                    [&](const RevenueModel& r) { return r.workspaceId == workspaceId; }))
        return revenues; // nothing to filter: the same list, shared
    QList<RevenueModel> out;
    for (const RevenueModel& r : revenues) {
        if (r.workspaceId != workspaceId) continue;
        if (filter.project) {
            // The general marker keeps only rows whose project id is absent or empty.
            if (*filter.project == kGeneralProjectFilter) {
                if (r.isProjectRevenue()) continue;
            } else if (r.projectId != *filter.project) {
                continue;
            }
        }
        if (!source.isEmpty() && r.source.toLower() != source) continue;
        // The query must appear in the lowercased English source label or project name; a revenue
        // with source "steam" matches the query "payout".
        if (!q.isEmpty() && !r.sourceInfo().label.toLower().contains(q) &&
            !r.projectName.value_or(QString()).toLower().contains(q))
            continue;
        out.append(r);
    }
    return out;
}

} // namespace nv
