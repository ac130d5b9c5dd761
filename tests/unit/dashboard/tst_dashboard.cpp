/*
 * Tests the dashboard's presentation logic over finance records. It covers the labels for revenue
 * sources and expense categories, the category and revenue pie slices, the recent transactions
 * list and its filter, and upcoming subscription renewals. It also tests DashboardState, which
 * ties these to live inputs. The pure functions in the dashboard namespace get ledgers built by
 * ExpenseLedger::of and RevenueLedger::of at a fixed day. Fixture wires Value inputs through
 * FinanceState into DashboardState, so a test can change one input and see which derived lists
 * recompute, using their evaluation counts.
 */
#include "../finance/finance_records.h"

#include "features/dashboard/presentation/dashboard_state.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace nv;
using namespace nv_test;

namespace {

template <typename T>
using Async = state::AsyncValue<T>;
template <typename M>
using ListValue = state::Value<Async<QList<M>>>;
using Filter = DashboardTransactionFilter;

// A fixed day keeps renewal windows and ledger ranges the same on every run.
const QDate kToday(2025, 6, 15);

// Adds up slice percentages so tests can check they total 100 within floating-point error.
double percentSum(const auto& slices) {
    double sum = 0;
    for (const auto& s : slices) sum += s.percent;
    return sum;
}

// Renders each item as id:title|subtitle, so one comparison checks order, titles and subtitles
// together.
QStringList titles(const QList<DashboardTransactionItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.id + u':' + i.title + u'|' + i.subtitle;
    return out;
}

// The auto parameter makes this a template that works for any list whose items have an id member.
QStringList ids(const auto& list) {
    QStringList out;
    for (const auto& i : list) out << i.id;
    return out;
}

// Every input starts as loaded data with a single project p1, so derived values can compute
// immediately.
struct Fixture {
    state::Value<QString> studioId{kStudio};
    state::Value<std::optional<WorkspaceModel>> current;
    ListValue<ProjectModel> projects{Async<QList<ProjectModel>>::data({project("p1")})};
    ListValue<ExpenseModel> expenses{Async<QList<ExpenseModel>>::data({})};
    ListValue<RevenueModel> revenues{Async<QList<RevenueModel>>::data({})};
    ListValue<SubscriptionModel> subscriptions{Async<QList<SubscriptionModel>>::data({})};
    // DashboardState takes finance, so finance must be declared first: members are built in
    // declaration order.
    FinanceState finance{{current, studioId, projects, expenses, revenues, subscriptions}, false};
    DashboardState dashboard{finance, studioId, projects, subscriptions};

    // today is set after construction; values derived from it then follow this fixed day.
    Fixture() { finance.today.set(kToday); }
};

} // namespace

class TstDashboard : public QObject {
    Q_OBJECT
private slots:
    void labels_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        // Each call adds one row named after the kind and id, so every lookup fails or passes on
        // its own.
        const auto src = [](const char* id, const char* label) {
            QTest::newRow(qPrintable(QStringLiteral("source ") + id))
                << "source" << QString(id) << QString(label);
        };
        src("steam", "Steam Satışları");
        // Ids match regardless of case, as Epic_Games here and KICKSTARTER below show.
        src("Epic_Games", "Epic Games Store");
        src("playstation", "PlayStation");
        src("xbox", "Xbox");
        src("nintendo", "Nintendo eShop");
        src("mobile", "Mobil Mağazalar (iOS / Android)");
        src("publisher", "Yayıncı Gelirleri");
        src("grants", "Destek ve Hibeler");
        // Several ids share one label: singular and plural forms, and alternative names for the
        // same source.
        src("grant", "Destek ve Hibeler");
        src("crowdfunding", "Kitle Fonlaması");
        src("KICKSTARTER", "Kitle Fonlaması");
        src("investment", "Yatırımcı Desteği");
        src("investor", "Yatırımcı Desteği");
        src("merchandise", "Ürün Satışları");
        src("work_for_hire", "Dış Proje & Danışmanlık");
        src("consulting", "Dış Proje & Danışmanlık");
        src("other", "Diğer Gelirler");
        // An empty id falls back to the same label as other.
        src("", "Diğer Gelirler");
        const auto cat = [](const char* id, const char* label) {
            QTest::newRow(qPrintable(QStringLiteral("category ") + id))
                << "category" << QString(id) << QString(label);
        };
        cat("salaries", "Maaş ve Personel");
        cat("Software", "Yazılım ve Lisanslar");
        cat("art_assets", "Görsel ve 3D Varlıklar");
        cat("audio_music", "Ses ve Müzik");
        cat("hardware", "Donanım ve Ekipman");
        cat("marketing", "Pazarlama ve Reklam");
        cat("contractors", "Dış Hizmet ve Freelance");
        cat("legal_admin", "Muhasebe ve Resmi İşler");
        cat("OFFICE_OVERHEAD", "Ofis ve Genel Gider");
        cat("other", "Diğer Harcamalar");
        // An unknown category such as coffee gets the label of other.
        cat("coffee", "Diğer Harcamalar");
    }
    void labels() {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, label);
        // The kind column chooses between the source lookup and the category lookup.
        QCOMPARE(kind == u"source" ? dashboardSourceLabelTr(id) : dashboardCategoryLabelTr(id), label);
    }

    void categorySlices() {
        ExpenseModel pay = expense("pay", 500, kToday, {}, "software");
        // pay is tied to an employee, which makes it a salary row even though its category is
        // software: it disappears when salaries are excluded.
        pay.employeeId = QStringLiteral("m1");
        const QList<ExpenseModel> list{expense("e1", 100, kToday, {}, "software"),
                                       expense("e2", 300, kToday, {}, "Software"),
                                       expense("e3", 100, kToday, {}, "coffee"),
                                       expense("e4", 250, kToday, {}, "salaries"),
                                       pay,
                                       expense("e5", 50, kToday, {}, "software")};
        const ExpenseLedger ledger = ExpenseLedger::of(list, kToday, kStudio);

        const auto all = dashboard::categorySlices(ledger, true);
        // "software" (100 + 500 + 50) and "Software" stay two slices of the same category;
        // equal sums keep the order of first occurrence.
        QCOMPARE(all.size(), 4);
        // 650 is e1 100 + pay 500 + e5 50; the total 1300 adds e2 300, e3 100 and e4 250, so this
        // slice is 50 percent.
        QCOMPARE(all[0].amount, 650.0);
        QCOMPARE(all[0].category.id, "software");
        QCOMPARE(all[1].amount, 300.0);
        // The Software rows form their own slice but report the same category id, so grouping
        // keeps the raw text while the category lookup ignores case.
        QCOMPARE(all[1].category.id, "software");
        QCOMPARE(all[2].category.id, "salaries");
        // coffee matches no category; findById hands back the fallback entry, and the slice
        // carries it with the fallback's icon.
        QCOMPARE(all[3].category, ExpenseCategory::findById("coffee")); // the fallback entry
        QCOMPARE(all[3].category.icon, ExpenseCategory::fallback().icon);
        QVERIFY(std::fabs(percentSum(all) - 100) < 1e-9);
        QVERIFY(std::fabs(all[0].percent - 650.0 / 1300 * 100) < 1e-9);

        // Without salaries: the salary category is gone, the employee's row too.
        const auto some = dashboard::categorySlices(ledger, false);
        QCOMPARE(some.size(), 3);
        // Without salary rows, the total is 550: Software 300, then software 150 from e1 and e5,
        // then coffee 100.
        QCOMPARE(some[0].amount, 300.0);
        QCOMPARE(some[1].amount, 150.0);
        QCOMPARE(some[2].amount, 100.0);
        QCOMPARE(some[2].category.id, ExpenseCategory::fallback().id);
        QVERIFY(std::fabs(percentSum(some) - 100) < 1e-9);

        // Nothing left, or nothing above zero: no slices.
        QVERIFY(dashboard::categorySlices(ExpenseLedger::of({}, kToday), true).isEmpty());
        // pay is the only row and is dropped as a salary row, so nothing remains to slice.
        QVERIFY(dashboard::categorySlices(ExpenseLedger::of({pay}, kToday), false).isEmpty());
        // A lone zero amount gives no slice rather than one slice with an undefined share.
        QVERIFY(
            dashboard::categorySlices(ExpenseLedger::of({expense("z", 0, kToday)}, kToday), true).isEmpty());
    }

    void revenueSlices() {
        const QList<RevenueModel> list{
            revenue("r1", 100, kToday, {}, "steam"), revenue("r2", 300, kToday, {}, "grants"),
            revenue("r3", 100, kToday, {}, "lemonade"), revenue("r4", 0, kToday, {}, "xbox")};
        // Largest first: grants 300, then steam and the unmatched lemonade at 100 each in input
        // order, then xbox at 0. A zero slice is kept when the total is positive.
        const auto slices = dashboard::revenueSlices(RevenueLedger::of(list, kToday));
        QCOMPARE(slices.size(), 4);
        QCOMPARE(slices[0].source.id, "grants");
        QCOMPARE(slices[1].source.id, "steam");
        QCOMPARE(slices[2].source.id, "other"); // a text that matches no source
        QCOMPARE(slices[3].amount, 0.0);
        QVERIFY(std::fabs(percentSum(slices) - 100) < 1e-9);
        // Only zero amounts: the chart has nothing to draw.
        QVERIFY(dashboard::revenueSlices(RevenueLedger::of({revenue("r", 0, kToday)}, kToday)).isEmpty());
    }

    void recentTransactions() {
        // gone is absent from names, so rows pointing to that project get a fallback subtitle
        // instead of a title.
        const QHash<QString, QString> names{{"p1", "Star Forge"}};
        ExpenseModel withReceipt = expense("e1", 10, kToday, "p1", "software");
        withReceipt.description = QStringLiteral("Lisans");
        withReceipt.receiptUrl = QStringLiteral("https://files/r.pdf");
        // A null receipt URL counts as no receipt.
        ExpenseModel emptyReceipt = expense("e2", 20, kToday.addDays(-1), "gone", "art_assets");
        emptyReceipt.receiptUrl = QString();
        ExpenseModel salary = expense("e3", 30, kToday.addDays(-2), {}, "salaries");
        const QList<ExpenseModel> expenses{withReceipt, emptyReceipt, salary};
        const QList<RevenueModel> revenues{revenue("r1", 5, kToday.addDays(-1), "p1", "grants"),
                                           revenue("r2", 6, kToday.addDays(-3), "gone", "lemonade"),
                                           revenue("r3", 7, kToday.addDays(-4))};
        const ExpenseLedger e = ExpenseLedger::of(expenses, kToday, kStudio);
        const RevenueLedger r = RevenueLedger::of(revenues, kToday, kStudio);

        // e1's title is its description, and the others take their category or source label.
        // Subtitles come from the project name or from fallbacks for an unknown project and for
        // expense or revenue rows without one.
        const auto all = dashboard::recentTransactions(e, r, names, Filter::all);
        // Newest first; on the same day the expense came first.
        QCOMPARE(titles(all),
                 (QStringList{"e1:Lisans|Star Forge", "e2:Görsel ve 3D Varlıklar|Proje",
                              "r1:Destek ve Hibeler|Star Forge", "e3:Maaş ve Personel|Genel Stüdyo Gideri",
                              "r2:Diğer Gelirler|Genel Gelir", "r3:Steam Satışları|Genel Gelir"}));
        QVERIFY(all[0].hasReceipt);
        QVERIFY(!all[1].hasReceipt);
        QVERIFY(all[2].isRevenue && !all[2].hasReceipt);
        QCOMPARE(all[2].amount, 5.0);
        QCOMPARE(all[2].date, at(kToday.addDays(-1)));

        // The filter keeps one side only, still newest first.
        QCOMPARE(ids(dashboard::recentTransactions(e, r, names, Filter::expenses)),
                 (QStringList{"e1", "e2", "e3"}));
        QCOMPARE(ids(dashboard::recentTransactions(e, r, names, Filter::revenues)),
                 (QStringList{"r1", "r2", "r3"}));
        // The list has no salary switch: the ledger keeps salaries in its latest records.
    }

    // The latest seven agree with a stable sort of everything, whatever the input order.
    void recentIsTheNewestSeven() {
        // One hundred fixed seeds give repeatable mixes of up to 29 expenses and 11 revenues
        // spread over ten days, so many rows share a date.
        for (quint32 seed = 1; seed <= 100; ++seed) {
            QRandomGenerator rng(seed);
            QList<ExpenseModel> expenses;
            QList<RevenueModel> revenues;
            for (int i = 0, n = int(rng.bounded(30)); i < n; ++i)
                expenses.append(
                    expense(QStringLiteral("e%1").arg(i), 1, kToday.addDays(-int(rng.bounded(10)))));
            for (int i = 0, n = int(rng.bounded(12)); i < n; ++i)
                revenues.append(
                    revenue(QStringLiteral("r%1").arg(i), 1, kToday.addDays(-int(rng.bounded(10)))));
            QList<std::pair<QDateTime, QString>> everything;
            for (const auto& x : expenses) everything.append({x.date, x.id});
            for (const auto& x : revenues) everything.append({x.date, x.id});
            // Newest first and stable: on equal dates expenses precede revenues because they were
            // appended first, which is the tie order recentTransactions must match.
            std::stable_sort(everything.begin(), everything.end(),
                             [](const auto& a, const auto& b) { return b.first < a.first; });
            QStringList want;
            // Seven at most, or all of them when there are fewer.
            for (int i = 0; i < std::min<qsizetype>(7, everything.size()); ++i) want << everything[i].second;
            const auto got = dashboard::recentTransactions(
                ExpenseLedger::of(expenses, kToday), RevenueLedger::of(revenues, kToday), {}, Filter::all);
            QCOMPARE(ids(got), want);
        }
    }

    void upcomingRenewals() {
        // Monthly subscriptions renew on their start day.
        const QList<SubscriptionModel> subs{subscription("in14", 1, QDate(2025, 5, 29)),
                                            subscription("today", 1, QDate(2025, 5, 15)),
                                            subscription("in15", 1, QDate(2025, 5, 30)),
                                            subscription("future", 1, QDate(2025, 6, 20)),
                                            subscription("startsToday", 1, kToday),
                                            subscription("in3", 1, QDate(2024, 6, 18), {}, "yearly")};
        QList<SubscriptionModel> withForeign = subs;
        withForeign.append(subscription("foreign", 1, QDate(2025, 5, 16)));
        withForeign.last().workspaceId = QStringLiteral("w2");
        // today renews today, in3 (yearly) in three days and in14 in fourteen. in15 is one day
        // past the window, future has not started, startsToday only starts today, and foreign
        // belongs to another studio. The result is ordered soonest first.
        const auto due = dashboard::upcomingRenewals(withForeign, kStudio, kToday);
        QCOMPARE(ids(due), (QStringList{"today", "in3", "in14"}));
        // With no studio, nothing is due.
        QVERIFY(dashboard::upcomingRenewals(subs, QString(), kToday).isEmpty());
    }

    void stateFollowsItsInputs() {
        Fixture f;
        ExpenseModel pay = expense("pay", 500, kToday, {}, "salaries");
        f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 100, kToday, "p1"), pay}));
        f.revenues.set(Async<QList<RevenueModel>>::data({revenue("r1", 40, kToday.addDays(-1), "p1")}));
        f.subscriptions.set(
            Async<QList<SubscriptionModel>>::data({subscription("s1", 1, QDate(2025, 5, 16))}));
        // Two category slices: e1's, and pay's salaries.
        QCOMPARE(f.dashboard.categoryExpenses.get().size(), 2);
        QCOMPARE(f.dashboard.revenueSources.get().size(), 1);
        QCOMPARE(ids(f.dashboard.recentTransactions.get()), (QStringList{"e1", "pay", "r1"}));
        QCOMPARE(ids(f.dashboard.upcomingRenewals.get()), QStringList{"s1"});

        // The salary switch reaches the slices, not the movements.
        const int recentRuns = f.dashboard.recentTransactions.evaluations();
        // Excluding salaries removes pay's slice, yet the recent list keeps its three rows and is
        // not recomputed at all.
        f.finance.setIncludeSalaries(false);
        QCOMPARE(f.dashboard.categoryExpenses.get().size(), 1);
        QCOMPARE(f.dashboard.recentTransactions.get().size(), 3);
        QCOMPARE(f.dashboard.recentTransactions.evaluations(), recentRuns);

        // The filter changes the movements only.
        const int sliceRuns = f.dashboard.categoryExpenses.evaluations();
        // Changing the filter leaves the slices' evaluation count unchanged.
        f.dashboard.setTransactionFilter(Filter::revenues);
        QCOMPARE(ids(f.dashboard.recentTransactions.get()), QStringList{"r1"});
        QCOMPARE(f.dashboard.categoryExpenses.evaluations(), sliceRuns);

        // A list that loads or failed counts as empty; no error reaches the dashboard.
        f.revenues.set(Async<QList<RevenueModel>>::error("down"));
        QVERIFY(f.dashboard.recentTransactions.get().isEmpty());
        QVERIFY(f.dashboard.revenueSources.get().isEmpty());
        f.expenses.set(Async<QList<ExpenseModel>>::loading());
        QVERIFY(f.dashboard.categoryExpenses.get().isEmpty());

        // Another studio (or none): empty lists, and the filter and switch keep their values.
        f.studioId.set(QString());
        QVERIFY(f.dashboard.upcomingRenewals.get().isEmpty());
        f.studioId.set(QStringLiteral("w2"));
        // Switching studios keeps the filter and the salary switch as they were set.
        QCOMPARE(f.dashboard.transactionFilter.get(), Filter::revenues);
        QCOMPARE(f.finance.includeSalaries.get(), false);
        QVERIFY(f.dashboard.upcomingRenewals.get().isEmpty()); // s1 belongs to w1

        // A new day moves the renewals.
        f.studioId.set(kStudio);
        QCOMPARE(f.dashboard.upcomingRenewals.get().size(), 1);
        // Moving today before s1's start day leaves nothing due, so renewals follow finance.today.
        f.finance.today.set(QDate(2025, 5, 1)); // s1 starts on the 16th: not started yet
        QVERIFY(f.dashboard.upcomingRenewals.get().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstDashboard)
#include "tst_dashboard.moc"
