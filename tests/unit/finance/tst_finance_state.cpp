/*
 * Tests FinanceState, which derives studio and per-project figures from reactive inputs: the
 * current workspace and its project, expense, revenue and subscription lists. Also tests
 * StudioTreasuryActionController, which changes a studio's starting balance through an injected
 * update callback. Fixture wires the finance state to plain state::Value inputs and pins today to
 * 15 June 2025, so every figure can be traced by hand. Tests change one input at a time, read the
 * results back, and use the evaluations() counters to check that a change reruns only the
 * computations it reaches.
 */
#include "finance_records.h"

#include "features/finance/presentation/finance_state.h"
#include "features/finance/presentation/studio_treasury_action_controller.h"

#include <nv_test/wait.h>

#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace nv;
using namespace nv_test;

namespace {

template <typename T>
using Async = state::AsyncValue<T>;
template <typename M>
using ListValue = state::Value<Async<QList<M>>>;

// All fixture figures are computed against this date. Its month, June 2025, decides which expenses
// count as this month's.
const QDate kToday(2025, 6, 15);

// Builds workspace w1, named Pixel Forge, in EUR. The role defaults to owner, which the treasury
// tests expect to be allowed.
WorkspaceModel studioModel(double balance, const QString& role = QStringLiteral("owner")) {
    WorkspaceModel w;
    w.id = kStudio;
    w.studioName = QStringLiteral("Pixel Forge");
    w.currencyCode = QStringLiteral("EUR");
    w.role = role;
    w.startingBalance = balance;
    return w;
}

// The finance state over plain values standing in for the live lists.
struct Fixture {
    state::Value<std::optional<WorkspaceModel>> current{studioModel(10000)};
    // The id the streams follow, derived like AppState's.
    state::Derived<QString> studioId{
        [](const std::optional<WorkspaceModel>& w) { return w ? w->id : QString(); }, &current};
    ListValue<ProjectModel> projects{Async<QList<ProjectModel>>::data({project("p1"), project("p2")})};
    ListValue<ExpenseModel> expenses{
        Async<QList<ExpenseModel>>::data({expense("e1", 100, kToday, "p1"), expense("e2", 300, kToday),
                                          expense("e3", 50, QDate(2025, 1, 2), "p2")})};
    ListValue<RevenueModel> revenues{Async<QList<RevenueModel>>::data({revenue("r1", 1000, kToday, "p1")})};
    ListValue<SubscriptionModel> subscriptions{
        Async<QList<SubscriptionModel>>::data({subscription("s1", 20, QDate(2025, 6, 1))})};
    // Declared last because members initialise in declaration order, so every input above exists
    // when this is constructed.
    FinanceState finance{{current, studioId, projects, expenses, revenues, subscriptions}, false};

    // Pinned before any test reads a figure, so the results do not depend on the real date.
    Fixture() { finance.today.set(kToday); }

    // Aborts the run when the studio metrics hold no data, for example while loading or after a
    // failure. Tests call it only when every input holds data.
    const StudioFinancialMetrics& studio() const {
        const auto* m = finance.studioMetrics.get().value();
        if (!m) qFatal("no studio metrics");
        return *m;
    }
};

// Replaces a list with a loaded value, which is the state the metrics need to produce data.
template <typename M>
void setList(ListValue<M>& v, QList<M> list) {
    v.set(Async<QList<M>>::data(std::move(list)));
}

} // namespace

class TstFinanceState : public QObject {
    Q_OBJECT
private slots:
    void figuresOfTheCurrentStudio() {
        Fixture f;
        const StudioFinancialMetrics& s = f.studio();
        QCOMPARE(s.startingBalance, 10000.0);
        QCOMPARE(s.monthlyBurn, 420.0);      // 100 + 300 this month + 20 subscription
        QCOMPARE(s.currentBalance, 10550.0); // 10000 + 1000 - 450
        // 580 is this month's revenue minus the burn: 1000 - 420.
        QCOMPARE(s.netMonthlyCashFlow, 580.0);
        QCOMPARE(financialHealthName(s.healthStatus), "selfSustaining");

        const auto p1 = f.finance.projectMetricsOf("p1");
        QVERIFY(p1);
        QCOMPARE(p1->directExpenses, 100.0);
        // 150 is half of e2's 300 (no project), split because the list holds two projects. The
        // subscription share of 10 is half of s1's 20.
        QCOMPARE(p1->overheadShare, 150.0);
        QCOMPARE(p1->subscriptionShare, 10.0);
        QCOMPARE(p1->revenue, 1000.0);
        QCOMPARE(f.finance.projectMetricsOf("p2")->directExpenses, 50.0);
        // An id that is not in the project list gives no metrics.
        QVERIFY(!f.finance.projectMetricsOf("p9"));
    }

    void loadingAndFailures() {
        Fixture f;
        // Without a studio the studio figures wait; the project map does not.
        f.current.set(std::nullopt);
        QVERIFY(f.finance.studioMetrics.get().isLoading());
        QVERIFY(f.finance.projectMetrics.get().hasData());
        f.current.set(studioModel(10000));

        f.revenues.set(Async<QList<RevenueModel>>::loading());
        QVERIFY(f.finance.studioMetrics.get().isLoading());
        QVERIFY(f.finance.projectMetrics.get().isLoading());
        QVERIFY(!f.finance.projectMetricsOf("p1"));

        // A failure wins over loading; the first in the order projects, expenses,
        // revenues, subscriptions is reported.
        f.subscriptions.set(Async<QList<SubscriptionModel>>::error("subscriptions down"));
        QCOMPARE(f.finance.studioMetrics.get().errorMessage(), "subscriptions down");
        f.expenses.set(Async<QList<ExpenseModel>>::error("expenses down"));
        QCOMPARE(f.finance.studioMetrics.get().errorMessage(), "expenses down");
        QCOMPARE(f.finance.projectMetrics.get().errorMessage(), "expenses down");
        f.projects.set(Async<QList<ProjectModel>>::error("projects down"));
        QCOMPARE(f.finance.studioMetrics.get().errorMessage(), "projects down");
        QVERIFY(!f.finance.projectMetricsOf("p1"));

        setList(f.projects, {project("p1")});
        setList(f.expenses, {});
        setList(f.revenues, {});
        setList(f.subscriptions, {});
        // With every list empty, the current balance equals the starting balance of 10000.
        QCOMPARE(f.studio().currentBalance, 10000.0);
        QVERIFY(f.finance.projectMetricsOf("p1"));
    }

    // pay counts as salary by its category, and shared counts as salary by its payroll period.
    void salarySwitch() {
        Fixture f;
        ExpenseModel pay = expense("pay", 2000, kToday, "p1", "salaries");
        ExpenseModel shared = expense("shared", 1000, kToday);
        shared.payrollPeriod = QStringLiteral("2025-06");
        setList(f.expenses, {expense("e1", 100, kToday, "p1"), pay, shared});
        // 3120 = 100 + 2000 + 1000 + the 20 subscription.
        QCOMPARE(f.studio().monthlyBurn, 3120.0);
        QCOMPARE(f.finance.projectMetricsOf("p1")->directExpenses, 2100.0);
        // shared has no project, so its 1000 is split between p1 and p2, 500 each.
        QCOMPARE(f.finance.projectMetricsOf("p1")->overheadShare, 500.0);

        const int ledgerRuns = f.finance.expenseLedger.evaluations();
        // With salaries left out, pay and shared drop from every figure. The burn is 100 + 20 =
        // 120, the balance is 10000 + 1000 - 100 = 10900, and p1 keeps only e1.
        f.finance.setIncludeSalaries(false);
        QCOMPARE(f.studio().monthlyBurn, 120.0);
        QCOMPARE(f.studio().currentBalance, 10900.0);
        QCOMPARE(f.finance.projectMetricsOf("p1")->directExpenses, 100.0);
        QCOMPARE(f.finance.projectMetricsOf("p1")->overheadShare, 0.0);
        // The switch reads the ledger again; the records are not walked again.
        QCOMPARE(f.finance.expenseLedger.evaluations(), ledgerRuns);
    }

    void recomputesOnlyWhatAChangeReaches() {
        Fixture f;
        // Returns the counters in this order: expense ledger, revenue ledger, studio metrics,
        // project metrics.
        const auto runs = [&] {
            return QList<int>{f.finance.expenseLedger.evaluations(), f.finance.revenueLedger.evaluations(),
                              f.finance.studioMetrics.evaluations(), f.finance.projectMetrics.evaluations()};
        };
        QList<int> before = runs();

        // One changed expense: one pass over the expenses, each figure once.
        QList<ExpenseModel> list =
            f.expenses.peek().value() ? *f.expenses.peek().value() : QList<ExpenseModel>{};
        // list[1] is e2, the 300 expense with no project. At 500 the burn becomes 100 + 500 + 20 =
        // 620, and p1's overhead share becomes 250.
        list[1].amount = 500;
        setList(f.expenses, list);
        QCOMPARE(runs(), (QList<int>{before[0] + 1, before[1], before[2] + 1, before[3] + 1}));
        QCOMPARE(f.studio().monthlyBurn, 620.0);
        QCOMPARE(f.finance.projectMetricsOf("p1")->overheadShare, 250.0);

        // The same list again: nothing runs.
        before = runs();
        setList(f.expenses, list);
        QCOMPARE(runs(), before);

        // A new starting balance: only the studio figures.
        f.current.set(studioModel(20000));
        QCOMPARE(runs(), (QList<int>{before[0], before[1], before[2] + 1, before[3]}));
        QCOMPARE(f.studio().startingBalance, 20000.0);

        // Another day of the same month changes nothing; a new month moves the figures.
        before = runs();
        f.finance.today.set(kToday.addDays(3));
        QCOMPARE(runs(), before);
        f.finance.today.set(QDate(2025, 7, 1));
        // No expense falls in July, so only the 20 subscription is left in the burn.
        QCOMPARE(f.studio().monthlyBurn, 20.0);
        QCOMPARE(f.finance.projectMetricsOf("p1")->subscriptionShare, 20.0); // two months of 20, halved
        // The new month reruns the expense ledger exactly once.
        QCOMPARE(f.finance.expenseLedger.evaluations(), before[0] + 1);
    }

    void recordsOfAnotherStudioAreLeftOut() {
        Fixture f;
        ExpenseModel foreign = expense("x", 999, kToday);
        foreign.workspaceId = QStringLiteral("w2");
        setList(f.expenses, {expense("e1", 1, kToday), foreign});
        // 21 = e1's 1 + the 20 subscription. x's 999 belongs to w2 and is not counted.
        QCOMPARE(f.studio().monthlyBurn, 21.0);
    }

    // Each row must be refused with its error constant. partner passes the role check, so the
    // not-a-number row reaches the amount check, while Owner with a capital letter is refused.
    void treasuryRefusals_data() {
        QTest::addColumn<bool>("hasStudio");
        QTest::addColumn<QString>("role");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("error");
        QTest::newRow("no studio") << false << "owner" << 10.0
                                   << StudioTreasuryActionController::kNoActiveWorkspace;
        QTest::newRow("member") << true << "member" << 10.0 << StudioTreasuryActionController::kNotAllowed;
        QTest::newRow("role is compared exactly")
            << true << "Owner" << 10.0 << StudioTreasuryActionController::kNotAllowed;
        QTest::newRow("not a number")
            << true << "partner" << double(NAN) << StudioTreasuryActionController::kInvalidAmount;
        QTest::newRow("infinite") << true << "owner" << double(INFINITY)
                                  << StudioTreasuryActionController::kInvalidAmount;
    }
    void treasuryRefusals() {
        QFETCH(bool, hasStudio);
        QFETCH(QString, role);
        QFETCH(double, amount);
        QFETCH(QString, error);
        // Stays empty when hasStudio is false, which produces the no-active-workspace refusal.
        state::Value<std::optional<WorkspaceModel>> current;
        if (hasStudio) current.set(studioModel(0, role));
        int calls = 0;
        // The callback counts its calls. The count staying at 0 shows that each refusal happens
        // before any update is attempted.
        StudioTreasuryActionController c(current,
                                         [&](QString, QString, QString, double) -> QCoro::Task<bool> {
                                             ++calls;
                                             co_return true;
                                         });
        // wait gives the task's bool result. false marks the refusal, and the status holds the
        // matching error constant.
        QVERIFY(!wait(c.updateStartingBalance(amount)));
        QCOMPARE(c.status.get().error, error);
        QCOMPARE(calls, 0);
    }

    void treasuryFailedUpdate() {
        state::Value<std::optional<WorkspaceModel>> current{studioModel(0, "partner")};
        // The callback reports failure, and the controller turns it into kUpdateFailed. A partner
        // is allowed to attempt the update.
        StudioTreasuryActionController c(
            current, [](QString, QString, QString, double) -> QCoro::Task<bool> { co_return false; });
        QVERIFY(!wait(c.updateStartingBalance(5)));
        QCOMPARE(c.status.get().error, StudioTreasuryActionController::kUpdateFailed);
    }

    // The balance goes through the studio's update with its name and currency; the new
    // studio record reaches the figures, the id the streams follow stays as it was.
    void treasurySavesThroughTheStudio() {
        Fixture f;
        int idChanges = 0;
        // Counts every change signal of the derived studio id.
        QObject::connect(&f.studioId, &state::Observable::changed, [&] { ++idChanges; });
        QStringList seen;
        StudioTreasuryActionController c(
            f.current, [&](QString currency, QString name, QString id, double balance) -> QCoro::Task<bool> {
                seen << currency << name << id << QString::number(balance);
                // What the studio list's refresh does.
                WorkspaceModel refreshed = *f.current.peek();
                refreshed.startingBalance = balance;
                f.current.set(refreshed);
                co_return true;
            });
        const int ledgerRuns = f.finance.expenseLedger.evaluations();
        QVERIFY(wait(c.updateStartingBalance(2500)));
        QVERIFY(!c.status.get().isFailed() && !c.status.get().isLoading());
        // The callback receives currency, studio name, id and balance, in that order.
        QCOMPARE(seen, (QStringList{"EUR", "Pixel Forge", "w1", "2500"}));
        QCOMPARE(f.studio().startingBalance, 2500.0);
        // 3050 = the new 2500 + 1000 revenue - 450 of expenses.
        QCOMPARE(f.studio().currentBalance, 3050.0);
        QCOMPARE(idChanges, 0);
        // A new starting balance does not rerun the expense ledger.
        QCOMPARE(f.finance.expenseLedger.evaluations(), ledgerRuns);
    }
};

QTEST_GUILESS_MAIN(TstFinanceState)
#include "tst_finance_state.moc"
