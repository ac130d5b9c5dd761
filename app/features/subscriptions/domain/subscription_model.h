#pragma once

#include "tool_suggestion.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nv {

// A recurring software or service cost, billed monthly or yearly from its start date;
// studio overhead, or shared equally across chosen projects.
struct SubscriptionModel {
    QString id; // empty for a subscription not yet stored
    QString workspaceId;
    QString name = QStringLiteral("Untitled Subscription");
    double amount = 0;                                // the price of one billing period
    QString billingCycle = QStringLiteral("monthly"); // "yearly" (any case) or monthly
    QDateTime startDate;
    QStringList sharedAcrossProjects;     // empty: studio overhead
    QHash<QString, QString> projectNames; // the studio's project id -> name, for display and search
    QDateTime createdAt;

    // Throws MalformedRowError for a non-text id, studio, name or cycle, or an
    // unparsable date. A non-list "shared_across_projects" reads as empty.
    static SubscriptionModel fromMap(const QJsonObject& row,
                                     const QHash<QString, QString>& projectNames = {});
    // "workspace_id", "name", "amount", "billing_cycle", "start_date" (date text),
    // "shared_across_projects".
    QJsonObject toMap() const;

    bool isYearly() const { return billingCycle.toLower() == u"yearly"; }
    double monthlyEquivalent() const { return isYearly() ? amount / 12 : amount; }
    bool isStudioOverhead() const { return sharedAcrossProjects.isEmpty(); }
    int splitCount() const { return isStudioOverhead() ? 1 : int(sharedAcrossProjects.size()); }
    double costPerProjectMonthly() const { return monthlyEquivalent() / splitCount(); }
    ToolSuggestion toolInfo() const { return ToolSuggestion::findForName(name); }

    // The date-dependent values; `today` is the local calendar date.
    bool hasStarted(const QDate& today = QDate::currentDate()) const;
    // The start day when it lies ahead; otherwise the first renewal on or after today
    // (on the start day itself, one cycle later).
    QDate nextBillingDate(const QDate& today = QDate::currentDate()) const;
    // Calendar days from today to the next billing date, never negative.
    int daysUntilRenewal(const QDate& today = QDate::currentDate()) const;

    // One billing cycle after `date`, on the start date's day (clamped to the month's length).
    QDate addBillingCycle(const QDate& date) const;

    bool operator==(const SubscriptionModel&) const = default;
};

// Figures over a list of subscriptions (monthly equivalents).
struct SubscriptionSummaryStats {
    double monthlyTotal = 0;
    double yearlyTotal = 0;
    double overheadMonthly = 0;
    double allocatedMonthly = 0;
    int count = 0;
    int renewingSoon = 0; // started and renewing within 0 to 7 days

    static SubscriptionSummaryStats of(const QList<SubscriptionModel>& subscriptions,
                                       const QDate& today = QDate::currentDate());
    bool operator==(const SubscriptionSummaryStats&) const = default;
};

// The filters of the subscription list.
struct SubscriptionFilter {
    QString query;                     // name, tool category, shared project names
    std::optional<QString> cycle;      // "monthly" / "yearly", ignoring letter case
    std::optional<QString> allocation; // a project id or "__overhead__"
};

inline const QString kOverheadAllocationFilter = QStringLiteral("__overhead__");

// Subscriptions of `workspaceId` that pass the filter, in the given order.
QList<SubscriptionModel> filterSubscriptions(const QList<SubscriptionModel>& subscriptions,
                                             const QString& workspaceId, const SubscriptionFilter& filter);

} // namespace nv
