#pragma once

#include "financial_health_status.h"

#include <QHash>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

namespace nv {

// The cash position of a studio. Money is in the studio's currency.
struct StudioFinancialMetrics {
    double startingBalance = 0;
    double monthlySubscriptionCost = 0; // monthly equivalents of every subscription
    double monthlyBurn = 0;             // this month's expenses + monthlySubscriptionCost
    double currentBalance = 0;          // startingBalance + all revenues - all expenses
    double netMonthlyCashFlow = 0;      // this month's revenues - monthlyBurn
    double runwayMonths = std::numeric_limits<double>::infinity(); // infinite when nothing is burnt
    FinancialHealthStatus healthStatus = FinancialHealthStatus::comfortable;

    // The runway as the treasury card shows it: "0,0 ay (Tükendi)", "Sonsuz (Kendi kendini
    // karşılıyor)", "5+ yıl", "7,5 ay" or "14,0 ay (~1,2 yıl)".
    QString formattedRunway() const;

    bool operator==(const StudioFinancialMetrics&) const = default;
};

// What one project has cost and earned over its whole history. Its true cost adds an
// equal share of the studio's unassigned expenses and of subscription costs to date.
struct ProjectFinancialMetrics {
    QString projectName;
    double budget = 0;
    double directExpenses = 0;
    double overheadShare = 0;
    double subscriptionShare = 0;
    double trueCost = 0; // directExpenses + overheadShare + subscriptionShare
    double revenue = 0;
    double netProfit = 0; // revenue - trueCost
    int directExpenseCount = 0;
    int sharedToolCount = 0; // subscriptions that contributed to subscriptionShare

    // 0 … 1: revenue / trueCost clamped; without costs 1 when anything was earned, else 0.
    double breakEvenProgress() const;
    // 0 … 1: directExpenses / trueCost clamped; 1 without costs.
    double directCostRatio() const;

    bool operator==(const ProjectFinancialMetrics&) const = default;
};

// Project id -> metrics, in the order of the project list. A repeated id keeps its first
// place and takes the later metrics.
class ProjectMetricsMap {
public:
    void insert(const QString& projectId, ProjectFinancialMetrics metrics);

    // Null for an id that is not in the map.
    const ProjectFinancialMetrics* find(const QString& projectId) const;
    std::optional<ProjectFinancialMetrics> value(const QString& projectId) const;
    bool contains(const QString& projectId) const { return index_.contains(projectId); }

    qsizetype size() const { return ids_.size(); }
    bool isEmpty() const { return ids_.isEmpty(); }
    const QList<QString>& keys() const { return ids_; }
    const QList<ProjectFinancialMetrics>& values() const { return metrics_; }

    bool operator==(const ProjectMetricsMap& o) const { return ids_ == o.ids_ && metrics_ == o.metrics_; }

private:
    QList<QString> ids_;
    QList<ProjectFinancialMetrics> metrics_;
    QHash<QString, qsizetype> index_;
};

} // namespace nv
