#include "cash_forecast.h"

namespace nv::dashboard {

namespace {

// What `s` charges in the month starting at `first`.
double renewalsIn(const SubscriptionModel& s, const QDate& first) {
    const QDate last = first.addMonths(1).addDays(-1);
    const QDate start = s.startDate.date();
    if (start.isValid() && start > last) return 0; // not started by the month's end
    if (!s.isYearly()) return s.amount;
    // A yearly plan renews on its start day each year.
    if (!start.isValid()) return 0;
    return start.month() == first.month() ? s.amount : 0;
}

} // namespace

CashForecast CashForecast::project(double currentBalance, double monthlyExpenses,
                                   const QList<SubscriptionModel>& subscriptions, const QDate& today) {
    CashForecast out;
    out.startBalance = currentBalance;
    const QDate thisMonth(today.year(), today.month(), 1);
    double balance = currentBalance;
    out.months.reserve(kMonths);
    for (int i = 0; i < kMonths; ++i) {
        ForecastMonth m;
        m.month = thisMonth.addMonths(i + 1);
        m.outflow = monthlyExpenses;
        for (const SubscriptionModel& s : subscriptions) m.outflow += renewalsIn(s, m.month);
        balance -= m.outflow;
        m.balance = balance;
        if (!out.runOutIndex && balance <= 0) out.runOutIndex = i;
        out.months << m;
    }
    // Already out of cash: the first month is the run-out month.
    return out;
}

} // namespace nv::dashboard
