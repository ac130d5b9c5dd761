/*
 * Converts subscription rows to and from backend JSON and computes their billing schedule, summary
 * totals and filtered lists. nextBillingDate, daysUntilRenewal and the renewal helpers build on
 * addBillingCycle, which anchors the day of month to the start date, so short months do not shift
 * later dates. SubscriptionSummaryStats and filterSubscriptions work on whole lists and take today
 * or the workspace id from the caller.
 */
#include "subscription_model.h"

#include "core/records/record_fields.h"
#include "core/records/row_reader.h"

#include <QJsonArray>

#include <algorithm>

namespace nv {

namespace {
constexpr const char* kRecord = "SubscriptionModel";
}

// id and workspace_id go through requiredText. name and billing_cycle keep the model's defaults
// when absent, and both missing dates fall back to the same parse-time now. The given project-name
// map is copied into each model for searching.
SubscriptionModel SubscriptionModel::fromMap(const QJsonObject& row,
                                             const QHash<QString, QString>& projectNames) {
    SubscriptionModel s;
    s.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    s.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    s.name = rows::optionalText(row, QStringLiteral("name"), kRecord).value_or(s.name);
    s.amount = records::amount(row, QStringLiteral("amount"));
    s.billingCycle =
        rows::optionalText(row, QStringLiteral("billing_cycle"), kRecord).value_or(s.billingCycle);
    const QDateTime now = QDateTime::currentDateTime();
    s.startDate = rows::dateTimeOr(row, QStringLiteral("start_date"), now, kRecord);
    s.sharedAcrossProjects = records::textList(row, QStringLiteral("shared_across_projects"), false, kRecord);
    s.projectNames = projectNames;
    s.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), now, kRecord);
    return s;
}

// Leaves out id and createdAt, so neither is written by inserts or updates.
QJsonObject SubscriptionModel::toMap() const {
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("amount"), amount);
    m.insert(QStringLiteral("billing_cycle"), billingCycle);
    m.insert(QStringLiteral("start_date"), records::dateText(startDate));
    m.insert(QStringLiteral("shared_across_projects"), QJsonArray::fromStringList(sharedAcrossProjects));
    return m;
}

bool SubscriptionModel::hasStarted(const QDate& today) const { return startDate.date() <= today; }

// Monthly moves to the month after d, and yearly moves to the year after d in the start month. The
// day is always the start day clamped to that month's length. Example: a start on 31 January gives
// 31 March from 28 February, not 28 March. A yearly start on 29 February gives 28 February in
// non-leap years.
QDate SubscriptionModel::addBillingCycle(const QDate& d) const {
    const QDate s = startDate.date();
    int year = d.year();
    int month = s.month();
    if (!isYearly()) {
        month = d.month() + 1;
        if (month > 12) {
            month = 1;
            ++year;
        }
    } else {
        ++year;
    }
    const int days = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(s.day(), days));
}

// Before the start, this returns the start itself. From the start on, it returns the first billing
// date on or after today other than the start day, so on a later billing day it returns today.
QDate SubscriptionModel::nextBillingDate(const QDate& today) const {
    const QDate first = startDate.date();
    if (first > today) return first;
    QDate next = addBillingCycle(first);
    while (next < today) next = addBillingCycle(next);
    return next;
}

// The result is never below 0. On the start day it is one full cycle, because nextBillingDate
// skips the start.
int SubscriptionModel::daysUntilRenewal(const QDate& today) const {
    // Calendar days, so a daylight-saving change in between never loses a day.
    return int(std::max<qint64>(0, today.daysTo(nextBillingDate(today))));
}

// Each subscription's monthly equivalent goes into the total and into either overhead or
// allocated. renewingSoon uses the same rule as renewalChip: started, and fewer than 8 days to go.
// The yearly figure is twelve times the monthly total.
SubscriptionSummaryStats SubscriptionSummaryStats::of(const QList<SubscriptionModel>& subscriptions,
                                                      const QDate& today) {
    SubscriptionSummaryStats s;
    for (const SubscriptionModel& sub : subscriptions) {
        const double monthly = sub.monthlyEquivalent();
        s.monthlyTotal += monthly;
        (sub.isStudioOverhead() ? s.overheadMonthly : s.allocatedMonthly) += monthly;
        if (sub.hasStarted(today) && sub.daysUntilRenewal(today) < 8) ++s.renewingSoon;
    }
    s.yearlyTotal = 12 * s.monthlyTotal;
    s.count = int(subscriptions.size());
    return s;
}

QList<SubscriptionModel> filterSubscriptions(const QList<SubscriptionModel>& subscriptions,
                                             const QString& workspaceId, const SubscriptionFilter& filter) {
    // The query is lowercased and trimmed, and the cycle is lowercased, so both match regardless
    // of case.
    const QString q = filter.query.toLower().trimmed();
    const QString cycle = filter.cycle ? filter.cycle->toLower() : QString();
    // This shortcut applies only when no filter is set and every subscription already belongs to
    // the workspace.
    if (q.isEmpty() && cycle.isEmpty() && !filter.allocation &&
        std::all_of(subscriptions.begin(), subscriptions.end(),
                    [&](const SubscriptionModel& s) { return s.workspaceId == workspaceId; }))
        return subscriptions; // nothing to filter: the same list, shared
    QList<SubscriptionModel> out;
    for (const SubscriptionModel& s : subscriptions) {
        if (s.workspaceId != workspaceId) continue;
        if (!cycle.isEmpty() && s.billingCycle.toLower() != cycle) continue;
        if (filter.allocation) {
            // The overhead value selects studio overhead only. Any other value is taken as a
            // project id, which must appear in sharedAcrossProjects.
            if (*filter.allocation == kOverheadAllocationFilter) {
                if (!s.isStudioOverhead()) continue;
            } else if (!s.sharedAcrossProjects.contains(*filter.allocation)) {
                continue;
            }
        }
        if (!q.isEmpty()) {
            // A query matches the name, the tool category, or the name of any shared project found
            // in projectNames. Shared ids without a name never match.
            bool hit = s.name.toLower().contains(q) || s.toolInfo().category.toLower().contains(q);
            for (const QString& pid : s.sharedAcrossProjects) {
                if (hit) break;
                const auto it = s.projectNames.constFind(pid);
                hit = it != s.projectNames.constEnd() && it->toLower().contains(q);
            }
            if (!hit) continue;
        }
        out.append(s);
    }
    return out;
}

} // namespace nv
