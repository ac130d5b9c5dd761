#pragma once

#include "subscription_model.h"

#include <QDate>
#include <QList>
#include <QString>

namespace nv {

// The renewal chip of a subscription row: its text and whether it is highlighted (started
// and renewing within 0 to 7 days, the rule that counts `renewingSoon`).
struct RenewalChip {
    QString text;
    bool soon = false;
};
RenewalChip renewalChip(const SubscriptionModel& subscription, const QDate& today);

// One payment of the renewal calendar: the day and the subscription charged that day.
struct RenewalEntry {
    QDate date;
    SubscriptionModel subscription;
};

// Every billing date from today to today + days - 1 (a first payment on a future start
// day counts), by day; subscriptions of the same day keep the list's order.
QList<RenewalEntry> renewalsWithin(const QList<SubscriptionModel>& subscriptions, const QDate& today,
                                   int days = 30);

} // namespace nv
