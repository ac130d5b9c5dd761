/*
 * Turns the studio's expense and revenue ledgers and its subscription list into the dashboard's
 * ready rows. These are Turkish labels for stored ids, chart slices with percentages, the merged
 * list of recent movements and the renewals due soon. Both chart builders share withShares, which
 * fills in the percentages and orders slices by amount. Every function builds new lists from const
 * inputs.
 */
#include "dashboard_lists.h"

#include <algorithm>

namespace nv {

QString dashboardSourceLabelTr(const QString& sourceId) {
    // Built once on the first call; several ids share one label, such as grants and grant.
    static const QHash<QString, QString> labels = {
        {"steam", QStringLiteral("Steam Satışları")},
        {"epic_games", QStringLiteral("Epic Games Store")},
        {"playstation", QStringLiteral("PlayStation")},
        {"xbox", QStringLiteral("Xbox")},
        {"nintendo", QStringLiteral("Nintendo eShop")},
        {"mobile", QStringLiteral("Mobil Mağazalar (iOS / Android)")},
        {"publisher", QStringLiteral("Yayıncı Gelirleri")},
        {"grants", QStringLiteral("Destek ve Hibeler")},
        {"grant", QStringLiteral("Destek ve Hibeler")},
        {"crowdfunding", QStringLiteral("Kitle Fonlaması")},
        {"kickstarter", QStringLiteral("Kitle Fonlaması")},
        {"investment", QStringLiteral("Yatırımcı Desteği")},
        {"investor", QStringLiteral("Yatırımcı Desteği")},
        {"merchandise", QStringLiteral("Ürün Satışları")},
        {"work_for_hire", QStringLiteral("Dış Proje & Danışmanlık")},
        {"consulting", QStringLiteral("Dış Proje & Danışmanlık")},
    };
    // Lower-casing makes "Steam" and "STEAM" match; any id not listed gets the general label.
    return labels.value(sourceId.toLower(), QStringLiteral("Diğer Gelirler"));
}

QString dashboardCategoryLabelTr(const QString& categoryId) {
    static const QHash<QString, QString> labels = {
        {"salaries", QStringLiteral("Maaş ve Personel")},
        {"software", QStringLiteral("Yazılım ve Lisanslar")},
        {"art_assets", QStringLiteral("Görsel ve 3D Varlıklar")},
        {"audio_music", QStringLiteral("Ses ve Müzik")},
        {"hardware", QStringLiteral("Donanım ve Ekipman")},
        {"marketing", QStringLiteral("Pazarlama ve Reklam")},
        {"contractors", QStringLiteral("Dış Hizmet ve Freelance")},
        {"legal_admin", QStringLiteral("Muhasebe ve Resmi İşler")},
        {"office_overhead", QStringLiteral("Ofis ve Genel Gider")},
    };
    return labels.value(categoryId.toLower(), QStringLiteral("Diğer Harcamalar"));
}

namespace dashboard {

namespace {

// Shares of the total, largest first; a stable sort keeps first occurrences ahead on ties.
template <typename Slice>
QList<Slice> withShares(QList<Slice> slices) {
    double total = 0;
    for (const Slice& s : slices) total += s.amount;
    // Written as !(total > 0) so that a NaN total, zero or a negative sum all yield no slices
    // instead of being divided by.
    if (slices.isEmpty() || !(total > 0)) return {};
    // Example: amounts 300 and 100 give 75 and 25 percent.
    for (Slice& s : slices) s.percent = s.amount / total * 100;
    std::stable_sort(slices.begin(), slices.end(),
                     [](const Slice& a, const Slice& b) { return a.amount > b.amount; });
    return slices;
}

} // namespace

QList<CategoryExpenseSlice> categorySlices(const ExpenseLedger& expenses, bool includeSalaries) {
    // With salaries left out, the order of first occurrence is among the other expenses.
    QList<const CategoryTotal*> kept;
    // Only categories with at least one expense counted under the current salary setting become
    // slices.
    for (const CategoryTotal& c : expenses.byCategory)
        if (c.sum.count(includeSalaries) > 0) kept.append(&c);
    // With salaries included, byCategory's own order is kept; otherwise it is reordered by
    // firstOtherIndex, and the stable sort in withShares carries that order through ties.
    if (!includeSalaries)
        std::sort(kept.begin(), kept.end(), [](const CategoryTotal* a, const CategoryTotal* b) {
            return a->firstOtherIndex < b->firstOtherIndex;
        });
    QList<CategoryExpenseSlice> slices;
    slices.reserve(kept.size());
    for (const CategoryTotal* c : kept)
        slices.append({ExpenseCategory::findById(c->category), c->sum.amount(includeSalaries), 0});
    return withShares(std::move(slices));
}

QList<RevenueSourceSlice> revenueSlices(const RevenueLedger& revenues) {
    QList<RevenueSourceSlice> slices;
    slices.reserve(revenues.bySource.size());
    for (const SourceTotal& s : revenues.bySource)
        slices.append({RevenueSource::findById(s.source), s.amount, 0});
    return withShares(std::move(slices));
}

QList<DashboardTransactionItem> recentTransactions(const ExpenseLedger& expenses,
                                                   const RevenueLedger& revenues,
                                                   const QHash<QString, QString>& projectNames,
                                                   DashboardTransactionFilter filter) {
    QList<DashboardTransactionItem> items;
    // The expense pass is skipped only for the revenues filter and the revenue pass only for the
    // expenses filter; all runs both.
    if (filter != DashboardTransactionFilter::revenues) {
        for (const ExpenseModel& e : expenses.recent) {
            DashboardTransactionItem item;
            item.id = e.id;
            item.title =
                e.description.isEmpty() ? dashboardCategoryLabelTr(e.categoryInfo().id) : e.description;
            item.subtitle = !e.hasProject() ? QStringLiteral("Genel Stüdyo Gideri")
                                            : projectNames.value(*e.projectId, QStringLiteral("Proje"));
            item.amount = e.amount;
            item.date = e.date;
            // An empty receipt address counts as no receipt.
            item.hasReceipt = e.receiptUrl && !e.receiptUrl->isEmpty();
            items.append(std::move(item));
        }
    }
    if (filter != DashboardTransactionFilter::expenses) {
        for (const RevenueModel& r : revenues.recent) {
            DashboardTransactionItem item;
            item.id = r.id;
            item.isRevenue = true;
            item.title = dashboardSourceLabelTr(r.sourceInfo().id);
            const auto name =
                r.isProjectRevenue() ? projectNames.constFind(*r.projectId) : projectNames.constEnd();
            item.subtitle = name != projectNames.constEnd() ? *name : QStringLiteral("Genel Gelir");
            item.amount = r.amount;
            item.date = r.date;
            items.append(std::move(item));
        }
    }
    // Sorted newest first. The stable sort keeps expenses ahead of revenues, and each ledger's own
    // order, when dates are equal.
    std::stable_sort(
        items.begin(), items.end(),
        [](const DashboardTransactionItem& a, const DashboardTransactionItem& b) { return b.date < a.date; });
    // Trimmed only after merging, so the cut keeps the newest movements across both kinds.
    if (items.size() > kRecentTransactions) items.resize(kRecentTransactions);
    return items;
}

QList<SubscriptionModel> upcomingRenewals(const QList<SubscriptionModel>& subscriptions,
                                          const QString& workspaceId, const QDate& today) {
    QList<std::pair<int, const SubscriptionModel*>> due;
    // With no studio, nothing is due.
    if (workspaceId.isEmpty()) return {};
    for (const SubscriptionModel& s : subscriptions) {
        // Other studios' subscriptions and those not started by today are skipped.
        if (s.workspaceId != workspaceId || !s.hasStarted(today)) continue;
        const int days = s.daysUntilRenewal(today);
        // Example: with kRenewalDays at 15, a renewal in 14 days is listed and one in 15 days is
        // not.
        if (days < kRenewalDays) due.append({days, &s});
    }
    // The pointers refer into subscriptions, which is only read here, and are copied out below.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SubscriptionModel> out;
    out.reserve(due.size());
    for (const auto& d : due) out.append(*d.second);
    return out;
}

} // namespace dashboard

} // namespace nv
