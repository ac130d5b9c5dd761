/*
 * Formats the studio's runway, derives the two clamped project ratios and keeps the project map in
 * insertion order. ProjectMetricsMap holds three containers in step: ids_ and metrics_ share
 * positions, and index_ maps an id to that position.
 */
#include "financial_metrics.h"

#include "core/utils/app_formatters.h"

#include <algorithm>
#include <cmath>

namespace nv {

QString StudioFinancialMetrics::formattedRunway() const {
    // Checks run in this order, so a balance at or below zero reads as depleted even when the
    // runway is infinite.
    if (currentBalance <= 0) return QStringLiteral("0,0 ay (Tükendi)");
    if (std::isinf(runwayMonths)) return QStringLiteral("Sonsuz (Kendi kendini karşılıyor)");
    if (runwayMonths >= 60) return QStringLiteral("5+ yıl");
    const QString months = AppFormatters::formatNumber(runwayMonths, 1);
    if (runwayMonths < 12) return months + QStringLiteral(" ay");
    return months + QStringLiteral(" ay (~") + AppFormatters::formatNumber(runwayMonths / 12, 1) +
           QStringLiteral(" yıl)");
}

double ProjectFinancialMetrics::breakEvenProgress() const {
    // For example, revenue 50 against a true cost of 200 gives 0.25.
    if (trueCost > 0) return std::clamp(revenue / trueCost, 0.0, 1.0);
    return revenue > 0 ? 1.0 : 0.0;
}

double ProjectFinancialMetrics::directCostRatio() const {
    if (trueCost > 0) return std::clamp(directExpenses / trueCost, 0.0, 1.0);
    return 1.0;
}

void ProjectMetricsMap::insert(const QString& projectId, ProjectFinancialMetrics metrics) {
    const auto it = index_.constFind(projectId);
    if (it != index_.constEnd()) {
        // For a repeated id, only the metrics are replaced; its place in ids_ and the order stay
        // the same.
        metrics_[*it] = std::move(metrics);
        return;
    }
    // The size is read before the append, so it equals the new entry's position in both lists.
    index_.insert(projectId, ids_.size());
    ids_.append(projectId);
    metrics_.append(std::move(metrics));
}

const ProjectFinancialMetrics* ProjectMetricsMap::find(const QString& projectId) const {
    const auto it = index_.constFind(projectId);
    // The pointer is into metrics_, so it may no longer be valid after a later insert.
    return it == index_.constEnd() ? nullptr : &metrics_[*it];
}

std::optional<ProjectFinancialMetrics> ProjectMetricsMap::value(const QString& projectId) const {
    if (const auto* m = find(projectId)) return *m;
    return std::nullopt;
}

} // namespace nv
