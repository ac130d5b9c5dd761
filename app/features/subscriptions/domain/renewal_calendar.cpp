/*
 * Turns a subscription's billing schedule into display data: the renewal chip text with its
 * highlight flag, and the date-sorted list of billing dates in a window starting today.
 */
#include "renewal_calendar.h"

#include <algorithm>

namespace nv {

// Before the start day, days counts down to the start and the chip is never highlighted. After
// that, days 0 to 7 are highlighted, and day 0 gets its own text.
RenewalChip renewalChip(const SubscriptionModel& s, const QDate& today) {
    const int days = s.daysUntilRenewal(today);
    const QString format = QStringLiteral("dd.MM.yyyy");
    if (!s.hasStarted(today))
        return {
            QStringLiteral("%1 gün sonra başlıyor (%2)").arg(days).arg(s.startDate.date().toString(format)),
            false};
    const bool soon = days < 8;
    if (days == 0) return {QStringLiteral("Bugün yenileniyor"), soon};
    return {QStringLiteral("%1 gün sonra yenileniyor (%2)")
                .arg(days)
                .arg(s.nextBillingDate(today).toString(format)),
            soon};
}

QList<RenewalEntry> renewalsWithin(const QList<SubscriptionModel>& subscriptions, const QDate& today,
                                   int days) {
    QList<RenewalEntry> out;
    if (days <= 0) return out;
    const QDate end = today.addDays(days); // exclusive
    for (const SubscriptionModel& s : subscriptions) {
        QDate d = s.nextBillingDate(today);
        // On the start day nextBillingDate is one cycle later, but the first payment is today.
        if (s.startDate.date() == today) d = today;
        // Walks forward one cycle at a time until the window ends. The guard caps each
        // subscription at 64 entries, and an invalid date stops the walk. Example: monthly from 31
        // January, today 10 February, 30 days: 28 February is added, and the next step gives 31
        // March, past the 12 March end.
        for (int guard = 0; d.isValid() && d < end && guard < 64; ++guard) {
            out.append({d, s});
            d = s.addBillingCycle(d);
        }
    }
    // stable_sort keeps the input order among entries that fall on the same day.
    std::stable_sort(out.begin(), out.end(),
                     [](const RenewalEntry& a, const RenewalEntry& b) { return a.date < b.date; });
    return out;
}

} // namespace nv
