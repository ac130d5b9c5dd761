#pragma once

#include "features/subscriptions/domain/subscription_model.h"

#include <QDate>
#include <QList>

#include <optional>

namespace nv::dashboard {

// One month of the cash forecast: the balance left at the end of `month`.
struct ForecastMonth {
    QDate month;        // the first day of the month
    double outflow = 0; // expenses assumed for the month + the renewals falling in it
    double balance = 0; // after the month

    bool operator==(const ForecastMonth&) const = default;
};

// The balance projected month by month, without any future income: each month spends
// the current month's expenses again (subscriptions aside) and pays the subscriptions
// that renew in it (a monthly one every month, a yearly one in its renewal month, in
// full; one that has not started yet from its start month).
struct CashForecast {
    static constexpr int kMonths = 12;

    QList<ForecastMonth> months;    // kMonths entries, starting with the month after `today`'s
    std::optional<int> runOutIndex; // the first month whose balance is ≤ 0, if any
    double startBalance = 0;

    bool runsOut() const { return runOutIndex.has_value(); }
    std::optional<QDate> runOutMonth() const {
        if (!runOutIndex) return std::nullopt;
        return months.at(*runOutIndex).month;
    }

    // `monthlyExpenses`: this month's expenses (the burn without subscriptions).
    static CashForecast project(double currentBalance, double monthlyExpenses,
                                const QList<SubscriptionModel>& subscriptions, const QDate& today);

    bool operator==(const CashForecast&) const = default;
};

} // namespace nv::dashboard
