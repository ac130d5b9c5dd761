/*
 * Exercises the studio and per-project finance calculations against hand-worked tables and seeded
 * random studios. Each data-driven slot pairs a `_data` table, built from the record helpers, with
 * a test that calls FinancialCalculator or a model method at a fixed reference moment and checks
 * the result. The fixed moment keeps "this month" and costs to date independent of the real clock,
 * except in the one test that omits it. The style tables, ratio helpers and month counting are
 * checked on their own. A final loop checks that project costs add up to studio totals.
 */
#include "finance_records.h"

#include "features/finance/domain/financial_calculator.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace nv;
using namespace nv_test;

using Expenses = QList<ExpenseModel>;
using Revenues = QList<RevenueModel>;
using Subscriptions = QList<SubscriptionModel>;
using Projects = QList<ProjectModel>;
// Registers the list aliases and the status enum with the meta-type system so QTest columns can
// carry them as QVariant values.
Q_DECLARE_METATYPE(Expenses)
Q_DECLARE_METATYPE(Revenues)
Q_DECLARE_METATYPE(Subscriptions)
Q_DECLARE_METATYPE(Projects)
Q_DECLARE_METATYPE(nv::FinancialHealthStatus)

namespace {

// Fixed reference day; every "this month", "past" and cost-to-date figure below is worked out
// against it.
const QDate kToday(2025, 6, 15);
// Noon on the reference day, passed as the calculator's "now".
const QDateTime kNow(kToday, QTime(12, 0));
// Expected runway when nothing is burnt; `near` compares infinities exactly.
constexpr double kInf = std::numeric_limits<double>::infinity();
using S = FinancialHealthStatus;

// Builds a salary expense marked in exactly one of three ways. "category" sets an upper-case
// category, "employee" sets an employee id, and any other word sets a payroll period. The base
// category is "software", so only the chosen marker makes it a salary.
ExpenseModel salaryBy(const QString& id, double amount, const QDate& date, const char* how,
                      const QString& project = {}) {
    ExpenseModel e = expense(id, amount, date, project, QStringLiteral("software"));
    if (QByteArray(how) == "category") e.category = QStringLiteral("SALARIES");
    else if (QByteArray(how) == "employee") e.employeeId = QStringLiteral("m1");
    else e.payrollPeriod = QStringLiteral("2025-05");
    return e;
}

// Unequal infinities, or an infinity against a finite value, never match. Finite values may differ
// by 1e-9 relative to the expected value, or absolutely when that value is below 1.
bool near(double a, double b) {
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

class TstFinancialCalculator : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the inputs, then the expected burn, balance, net flow, runway, status and
    // runway text. Burn is this month's counted expenses plus every subscription's monthly
    // equivalent. Balance is the start plus all revenue minus all counted expenses. Net flow is
    // this month's revenue minus burn. Runway is balance over burn.
    void studioMetrics_data() {
        QTest::addColumn<Expenses>("expenses");
        QTest::addColumn<Revenues>("revenues");
        QTest::addColumn<Subscriptions>("subscriptions");
        QTest::addColumn<double>("startingBalance");
        QTest::addColumn<bool>("includeSalaries");
        QTest::addColumn<double>("burn");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("netFlow");
        QTest::addColumn<double>("runway");
        QTest::addColumn<S>("status");
        QTest::addColumn<QString>("runwayText");

        // A date months before the reference, so records dated here count in the balance but not
        // in this month's burn.
        const QDate past(2024, 11, 3);
        // One monthly subscription started in the past; it adds its full amount to the burn.
        const auto monthly = [&](double amount) { return Subscriptions{subscription("s", amount, past)}; };

        QTest::newRow("nothing at all, 10 000 in the bank")
            << Expenses{} << Revenues{} << Subscriptions{} << 10000.0 << true << 0.0 << 10000.0 << 0.0 << kInf
            << S::comfortable << "Sonsuz (Kendi kendini karşılıyor)";
        // The 100 spent today both empties the starting 100 and is the whole burn: balance 0,
        // runway 0, critical.
        QTest::newRow("balance 0 with burn")
            << Expenses{expense("e1", 100, kToday)} << Revenues{} << Subscriptions{} << 100.0 << true << 100.0
            << 0.0 << -100.0 << 0.0 << S::critical << "0,0 ay (Tükendi)";
        // The past 500 spend leaves the balance at -500. The subscription's 10 counts in the burn
        // but not in the balance.
        QTest::newRow("negative balance with burn")
            << Expenses{expense("e1", 500, past)} << Revenues{} << monthly(10) << 0.0 << true << 10.0
            << -500.0 << -10.0 << 0.0 << S::critical << "0,0 ay (Tükendi)";
        // Overdrawn before anything is spent this month: no runway, not an infinite one.
        QTest::newRow("negative balance, nothing burnt yet this month")
            << Expenses{expense("e1", 500, past)} << Revenues{} << Subscriptions{} << 0.0 << true << 0.0
            << -500.0 << 0.0 << 0.0 << S::critical << "0,0 ay (Tükendi)";
        // Cent amounts whose double sums carry noise (0.36 + 149.90 = 150.26000000000002): the
        // sign and the bounds go by the cents.
        QTest::newRow("revenue equal to a burn of cent amounts is self-sustaining")
            << Expenses{expense("e1", 350.29, kToday)}
            << Revenues{revenue("r1", 500.19, kToday), revenue("r2", 1000, past)} << monthly(149.90) << 0.0
            << true << 500.19 << 1149.9 << 0.0 << 1149.9 / 500.19 << S::selfSustaining << "2,3 ay";
        // Burn is 0.36 + 149.90 = 150.26 and balance is 2705.04 - 0.36 = 2704.68. Since 150.26 ×
        // 18 = 2704.68, the runway must land on 18 despite double noise, giving comfortable.
        QTest::newRow("runway of exactly 18 from cent amounts")
            << Expenses{expense("e1", 0.36, kToday)} << Revenues{} << monthly(149.90) << 2705.04 << true
            << 150.26 << 2704.68 << -150.26 << 18.0 << S::comfortable << "18,0 ay (~1,5 yıl)";
        // Net flow is 100 - 100 = 0, with revenue present, so the status is self-sustaining. The
        // runway is still computed: (150 - 100) / 100 = 0.5.
        QTest::newRow("revenue this month equals burn, some revenue in the past")
            << Expenses{expense("e1", 100, kToday)}
            << Revenues{revenue("r1", 100, QDate(2025, 6, 1)), revenue("r2", 50, past)} << Subscriptions{}
            << 0.0 << true << 100.0 << 50.0 << 0.0 << 0.5 << S::selfSustaining << "0,5 ay";
        // Burn 0 gives an infinite runway. The only revenue is 0, so the status comes from the
        // runway (comfortable), not the self-sustaining rule.
        QTest::newRow("zero net flow with only zero revenues is not self-sustaining")
            << Expenses{} << Revenues{revenue("r1", 0, kToday)} << Subscriptions{} << 10.0 << true << 0.0
            << 10.0 << 0.0 << kInf << S::comfortable << "Sonsuz (Kendi kendini karşılıyor)";
        // Runway divides the balance by the burn, not by the net flow: 1099.99 / 100 = 10.9999.
        // That is caution, and its text rounds to one decimal as 11,0.
        QTest::newRow("net flow just below zero falls to the runway")
            << Expenses{} << Revenues{revenue("r1", 99.99, kToday)} << monthly(100) << 1000.0 << true << 100.0
            << 1099.99 << -0.01 << 10.9999 << S::caution << "11,0 ay";
        // Bounds are inclusive: a subscription burns 100 a month, the balance decides.
        QTest::newRow("runway exactly 18")
            << Expenses{} << Revenues{} << monthly(100) << 1800.0 << true << 100.0 << 1800.0 << -100.0 << 18.0
            << S::comfortable << "18,0 ay (~1,5 yıl)";
        // 17.9999 stays healthy, but its text rounds to 18,0 and the years part to 1,5.
        QTest::newRow("runway just under 18")
            << Expenses{} << Revenues{} << monthly(100) << 1799.99 << true << 100.0 << 1799.99 << -100.0
            << 17.9999 << S::healthy << "18,0 ay (~1,5 yıl)";
        QTest::newRow("runway exactly 12")
            << Expenses{} << Revenues{} << monthly(100) << 1200.0 << true << 100.0 << 1200.0 << -100.0 << 12.0
            << S::healthy << "12,0 ay (~1,0 yıl)";
        QTest::newRow("runway exactly 6") << Expenses{} << Revenues{} << monthly(100) << 600.0 << true
                                          << 100.0 << 600.0 << -100.0 << 6.0 << S::caution << "6,0 ay";
        QTest::newRow("runway exactly 3") << Expenses{} << Revenues{} << monthly(100) << 300.0 << true
                                          << 100.0 << 300.0 << -100.0 << 3.0 << S::warning << "3,0 ay";
        // 2.99 falls below the warning bound and is critical, yet reads as 3,0 in text.
        QTest::newRow("runway just under 3") << Expenses{} << Revenues{} << monthly(100) << 299.0 << true
                                             << 100.0 << 299.0 << -100.0 << 2.99 << S::critical << "3,0 ay";
        // At 60 months or more the text switches to the years-only form.
        QTest::newRow("runway 60 months") << Expenses{} << Revenues{} << monthly(100) << 6000.0 << true
                                          << 100.0 << 6000.0 << -100.0 << 60.0 << S::comfortable << "5+ yıl";
        // A yearly amount is divided by 12: 1200 gives a burn of 100 a month, so a balance of 1000
        // gives 10 months.
        QTest::newRow("yearly 1 200 burns 100 a month")
            << Expenses{} << Revenues{} << Subscriptions{subscription("s", 1200, past, {}, "Yearly")}
            << 1000.0 << true << 100.0 << 1000.0 << -100.0 << 10.0 << S::caution << "10,0 ay";
        // The start lies after the reference, yet the full 50 still burns: 100 / 50 = 2 months,
        // critical.
        QTest::newRow("subscriptions burn from the day they are listed, started or not")
            << Expenses{} << Revenues{} << Subscriptions{subscription("s", 50, QDate(2026, 1, 1))} << 100.0
            << true << 50.0 << 100.0 << -50.0 << 2.0 << S::critical << "2,0 ay";

        // This month: from the 1st to the last day; neighbouring months and the same
        // month of another year are history.
        const Expenses around{expense("a", 1, QDate(2025, 5, 31)), expense("b", 10, QDate(2025, 6, 1)),
                              expense("c", 100, QDate(2025, 6, 30)), expense("d", 1000, QDate(2025, 7, 1)),
                              expense("e", 10000, QDate(2024, 6, 15))};
        // Only the 10 and the 100 fall in this month, so the burn is 110. Every record, including
        // the next month's 1000, reduces the balance: 20000 - 11111 = 8889. The runway is about
        // 80.8 months.
        QTest::newRow("month bounds") << around << Revenues{} << Subscriptions{} << 20000.0 << true << 110.0
                                      << 8889.0 << -110.0 << 8889.0 / 110 << S::comfortable << "5+ yıl";

        // Salaries: by category (any case), by employee id, by payroll period.
        const Expenses payroll{expense("e1", 100, kToday), salaryBy("s1", 1000, kToday, "category"),
                               salaryBy("s2", 500, past, "employee"), salaryBy("s3", 200, kToday, "period")};
        // The burn is the three this-month items, 100 + 1000 + 200 = 1300. The balance subtracts
        // all four, 10000 - 1800 = 8200. The runway is 8200 / 1300 ≈ 6.31, which is caution.
        QTest::newRow("salaries counted")
            << payroll << Revenues{} << Subscriptions{} << 10000.0 << true << 1300.0 << 8200.0 << -1300.0
            << 8200.0 / 1300 << S::caution << "6,3 ay";
        // Without salaries, only e1 remains in both figures: a burn of 100, a balance of 9900 and
        // a runway of 99.
        QTest::newRow("salaries left out: burn and balance")
            << payroll << Revenues{} << Subscriptions{} << 10000.0 << false << 100.0 << 9900.0 << -100.0
            << 99.0 << S::comfortable << "5+ yıl";
    }

    void studioMetrics() {
        QFETCH(Expenses, expenses);
        QFETCH(Revenues, revenues);
        QFETCH(Subscriptions, subscriptions);
        QFETCH(double, startingBalance);
        QFETCH(bool, includeSalaries);
        QFETCH(double, burn);
        QFETCH(double, balance);
        QFETCH(double, netFlow);
        QFETCH(double, runway);
        QFETCH(S, status);
        QFETCH(QString, runwayText);

        // Passes a single active project; the studio figures do not depend on it in these rows.
        const StudioFinancialMetrics m = FinancialCalculator::calculateStudioMetrics(
            expenses, includeSalaries, {project("p1")}, revenues, subscriptions, startingBalance, kNow);
        // The starting balance must come back unchanged, so it is compared exactly rather than
        // with `near`.
        QCOMPARE(m.startingBalance, startingBalance);
        QVERIFY2(near(m.monthlyBurn, burn), qPrintable(QString::number(m.monthlyBurn)));
        QVERIFY2(near(m.currentBalance, balance), qPrintable(QString::number(m.currentBalance)));
        QVERIFY2(near(m.netMonthlyCashFlow, netFlow), qPrintable(QString::number(m.netMonthlyCashFlow)));
        QVERIFY2(near(m.runwayMonths, runway), qPrintable(QString::number(m.runwayMonths)));
        // Statuses are compared by name so a failure prints readable values rather than enum
        // numbers.
        QCOMPARE(financialHealthName(m.healthStatus), financialHealthName(status));
        QCOMPARE(m.formattedRunway(), runwayText);
    }

    // The text form depends on both the balance and the runway. The threshold checks use the raw
    // months, while the printed figures use a comma decimal and one place.
    void formattedRunway_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("runway");
        QTest::addColumn<QString>("text");
        // The balance is tested first: an empty treasury never reads as infinite.
        QTest::newRow("spent, nothing burnt") << 0.0 << kInf << "0,0 ay (Tükendi)";
        // A negative balance reads as exhausted whatever the runway.
        QTest::newRow("overdrawn") << -5.0 << 0.0 << "0,0 ay (Tükendi)";
        QTest::newRow("infinite") << 1.0 << kInf << "Sonsuz (Kendi kendini karşılıyor)";
        QTest::newRow("60") << 1.0 << 60.0 << "5+ yıl";
        // 59.96 is below the 60-month bound, so it gets the months form, but it prints as 60,0.
        // The years part is 59.96 / 12 ≈ 5.0.
        QTest::newRow("59.96 rounds up in text") << 1.0 << 59.96 << "60,0 ay (~5,0 yıl)";
        // Under one tenth of a month prints as 0,0 but is not marked exhausted, because the
        // balance is positive.
        QTest::newRow("under a month") << 1.0 << 0.04 << "0,0 ay";
        // 7.25 rounds up to 7,3. Below 12 months no years part is added.
        QTest::newRow("7.25") << 1.0 << 7.25 << "7,3 ay";
        QTest::newRow("just under 12") << 1.0 << 11.94 << "11,9 ay";
        QTest::newRow("12") << 1.0 << 12.0 << "12,0 ay (~1,0 yıl)";
        // 25.5 / 12 = 2.125, printed as 2,1 years.
        QTest::newRow("25.5") << 1.0 << 25.5 << "25,5 ay (~2,1 yıl)";
    }
    void formattedRunway() {
        QFETCH(double, balance);
        QFETCH(double, runway);
        QFETCH(QString, text);
        // A default-constructed value with only the two fields that the text reads set.
        StudioFinancialMetrics m;
        m.currentBalance = balance;
        m.runwayMonths = runway;
        QCOMPARE(m.formattedRunway(), text);
    }

    // The status takes net flow, total revenue and runway. Non-negative flow with positive revenue
    // gives self-sustaining. Otherwise the runway bounds decide, each inclusive at its lower edge:
    // 18 comfortable, 12 healthy, 6 caution, 3 warning, below that critical.
    void healthStatus_data() {
        QTest::addColumn<double>("netFlow");
        QTest::addColumn<double>("totalRevenue");
        QTest::addColumn<double>("runway");
        QTest::addColumn<S>("status");
        QTest::newRow("earning, runway 0") << 0.0 << 1.0 << 0.0 << S::selfSustaining;
        // Zero flow with no revenue ever is judged by the runway, and 0 is critical.
        QTest::newRow("never earned") << 0.0 << 0.0 << 0.0 << S::critical;
        // Any negative flow, however small, leaves the decision to the runway even with large
        // revenue; 2 months is critical.
        QTest::newRow("losing money") << -0.01 << 1e6 << 2.0 << S::critical;
        QTest::newRow("infinite") << -1.0 << 0.0 << kInf << S::comfortable;
        QTest::newRow("18") << -1.0 << 0.0 << 18.0 << S::comfortable;
        // `nextafter` gives the largest double below each bound, proving the bound itself is the
        // first value of the higher band.
        QTest::newRow("below 18") << -1.0 << 0.0 << std::nextafter(18.0, 0.0) << S::healthy;
        QTest::newRow("12") << -1.0 << 0.0 << 12.0 << S::healthy;
        QTest::newRow("below 12") << -1.0 << 0.0 << std::nextafter(12.0, 0.0) << S::caution;
        QTest::newRow("6") << -1.0 << 0.0 << 6.0 << S::caution;
        QTest::newRow("below 6") << -1.0 << 0.0 << std::nextafter(6.0, 0.0) << S::warning;
        QTest::newRow("3") << -1.0 << 0.0 << 3.0 << S::warning;
        QTest::newRow("below 3") << -1.0 << 0.0 << std::nextafter(3.0, 0.0) << S::critical;
    }
    void healthStatus() {
        QFETCH(double, netFlow);
        QFETCH(double, totalRevenue);
        QFETCH(double, runway);
        QFETCH(S, status);
        QCOMPARE(financialHealthName(FinancialCalculator::healthStatus(netFlow, totalRevenue, runway)),
                 financialHealthName(status));
    }

    // The loop casts each integer from 0 to `critical` to a status, so the statuses must be
    // numbered contiguously from zero. Six distinct accents are expected, one per status.
    void healthColours() {
        // Every status has its own accent and a lighter background.
        QSet<quint32> accents;
        for (int i = 0; i <= int(S::critical); ++i) {
            const FinancialHealthStyle& s = financialHealthStyle(S(i));
            accents.insert(s.accent);
            QVERIFY(!s.label.isEmpty() && !s.description.isEmpty() && !s.icon.isEmpty());
            QVERIFY(s.background != s.accent);
        }
        QCOMPARE(accents.size(), 6);
        // The lookup helpers must agree with the palette constants and with the style table.
        QCOMPARE(financialHealthColor(S::critical), palette::health::critical);
        QCOMPARE(financialHealthBackground(S::selfSustaining), palette::health::selfSustainingBackground);
        QCOMPARE(financialHealthStyle(S::warning).label, "Kısa Pist Uyarısı");
    }

    // Counts calendar months from the start month through the reference month, both included. Day
    // numbers play no part, and any start after the reference counts as 1.
    void monthsToDate_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<int>("months");
        QTest::newRow("same month") << QDate(2025, 6, 30) << QDate(2025, 6, 1) << 1;
        QTest::newRow("3 months before") << QDate(2025, 3, 31) << QDate(2025, 6, 1) << 4;
        // November, December, January and February give 4.
        QTest::newRow("across the year") << QDate(2024, 11, 5) << QDate(2025, 2, 5) << 4;
        QTest::newRow("a later month still counts one") << QDate(2025, 9, 1) << QDate(2025, 6, 15) << 1;
        QTest::newRow("a later year") << QDate(2027, 1, 1) << QDate(2025, 6, 15) << 1;
    }
    void monthsToDate() {
        QFETCH(QDate, start);
        QFETCH(QDate, reference);
        QFETCH(int, months);
        QCOMPARE(FinancialCalculator::monthsToDate(start, reference), months);
    }

    // Project figures are per project, and expenses and revenue count over all time, not just this
    // month. Unassigned expenses are split evenly over non-cancelled projects. A subscription's
    // cost to date is split over its listed projects, or over the non-cancelled ones when none is
    // listed.
    void projectMetrics_data() {
        QTest::addColumn<Projects>("projects");
        QTest::addColumn<Expenses>("expenses");
        QTest::addColumn<Revenues>("revenues");
        QTest::addColumn<Subscriptions>("subscriptions");
        QTest::addColumn<bool>("includeSalaries");
        // Per project, in input order: "direct/count overhead subscription/tools revenue".
        QTest::addColumn<QStringList>("expected");

        const QDate ref = kToday;
        const QDate thisMonth(2025, 6, 1);
        // "Released" counts as active; only the cancelled project is left out of the split.
        const Projects three{project("p1"), project("p2", "Released"), project("p3", "Cancelled")};
        // The unassigned 300 is split over the two active projects, 150 each.
        QTest::newRow("overhead over active projects only")
            << three << Expenses{expense("e1", 300, ref)} << Revenues{} << Subscriptions{} << true
            << QStringList{"0/0 150 0/0 0", "0/0 150 0/0 0", "0/0 0 0/0 0"};
        QTest::newRow("an empty project id is unassigned too")
            << three << Expenses{expense("e1", 300, ref, "")} << Revenues{} << Subscriptions{} << true
            << QStringList{"0/0 150 0/0 0", "0/0 150 0/0 0", "0/0 0 0/0 0"};
        // Cancellation is matched in any case, so no project is active. Both the unassigned
        // expense and the studio-wide subscription go unshared.
        QTest::newRow("all cancelled: nobody gets overhead or studio-wide tools")
            << Projects{project("p1", "cancelled"), project("p2", "CANCELLED")}
            << Expenses{expense("e1", 300, ref)} << Revenues{}
            << Subscriptions{subscription("s1", 10, thisMonth)} << true
            << QStringList{"0/0 0 0/0 0", "0/0 0 0/0 0"};
        // A listed project gets its share even when cancelled: 100 over two listings gives 50
        // each, and p2 gets nothing.
        QTest::newRow("shared across two, one cancelled: each gets half")
            << three << Expenses{} << Revenues{}
            << Subscriptions{subscription("s1", 100, thisMonth, {"p1", "p3"})} << true
            << QStringList{"0/0 0 50/1 0", "0/0 0 0/0 0", "0/0 0 50/1 0"};
        QTest::newRow("studio-wide subscription over active projects")
            << three << Expenses{} << Revenues{} << Subscriptions{subscription("s1", 90, thisMonth)} << true
            << QStringList{"0/0 0 45/1 0", "0/0 0 45/1 0", "0/0 0 0/0 0"};
        // Four months are counted, from the start month through the reference month: 4 × 50 = 200.
        QTest::newRow("monthly 50 started 3 months before: 4 months")
            << Projects{project("p1")} << Expenses{} << Revenues{}
            << Subscriptions{subscription("s1", 50, QDate(2025, 3, 20))} << true
            << QStringList{"0/0 0 200/1 0"};
        // The yearly plan is 1200 / 12 = 100 a month over 6 months, giving 600. The later start
        // counts one month, 30. The total is 630 from 2 tools.
        QTest::newRow("yearly 1 200 for 6 months, starting later counts 1")
            << Projects{project("p1")} << Expenses{} << Revenues{}
            << Subscriptions{subscription("s1", 1200, QDate(2025, 1, 1), {"p1"}, "yearly"),
                             subscription("s2", 30, QDate(2026, 2, 1), {"p1"})}
            << true << QStringList{"0/0 0 630/2 0"};
        // The share is divided by every listed id, found or not, so half of the 100 is attributed
        // to no project.
        QTest::newRow("listed on a project that is not in the list: counted nowhere else")
            << Projects{project("p1")} << Expenses{} << Revenues{}
            << Subscriptions{subscription("s1", 100, thisMonth, {"p1", "gone"})} << true
            << QStringList{"0/0 0 50/1 0"};
        // Assigned to p1: 100 + 40 + 1000 (salary) = 1140 from 3 records. Unassigned: 600 (salary)
        // + 200 = 800, split over two projects as 400 each. The 7 is p2's direct expense.
        const Expenses mixed{expense("e1", 100, ref, "p1"),
                             expense("e2", 40, QDate(2020, 1, 1), "p1"),
                             salaryBy("s1", 1000, ref, "employee", "p1"),
                             salaryBy("s2", 600, ref, "category"),
                             expense("e3", 200, ref),
                             expense("e4", 7, ref, "p2")};
        // p1 earns 500 + 25 = 525. The unassigned 1000 is not shared out as revenue.
        const Revenues earned{revenue("r1", 500, ref, "p1"), revenue("r2", 25, QDate(2019, 1, 1), "p1"),
                              revenue("r3", 1000, ref)};
        QTest::newRow("direct, overhead and revenue, salaries counted")
            << Projects{project("p1"), project("p2")} << mixed << earned << Subscriptions{} << true
            << QStringList{"1140/3 400 0/0 525", "7/1 400 0/0 0"};
        // Dropping the salaries leaves p1 with 140 from 2 records, and the overhead becomes 200 /
        // 2 = 100.
        QTest::newRow("salaries left out of direct and overhead")
            << Projects{project("p1"), project("p2")} << mixed << earned << Subscriptions{} << false
            << QStringList{"140/2 100 0/0 525", "7/1 100 0/0 0"};
    }

    void projectMetrics() {
        QFETCH(Projects, projects);
        QFETCH(Expenses, expenses);
        QFETCH(Revenues, revenues);
        QFETCH(Subscriptions, subscriptions);
        QFETCH(bool, includeSalaries);
        QFETCH(QStringList, expected);

        const ProjectMetricsMap map = FinancialCalculator::calculateProjectMetrics(
            expenses, includeSalaries, projects, revenues, subscriptions, kNow);
        // The map must hold exactly one entry per input project, keyed in input order, as the
        // index comparison below relies on.
        QCOMPARE(map.size(), projects.size());
        for (qsizetype i = 0; i < projects.size(); ++i) {
            QCOMPARE(map.keys()[i], projects[i].id);
            const ProjectFinancialMetrics& m = *map.find(projects[i].id);
            // Formats the figures in the same layout as the expected strings, so one comparison
            // checks all six.
            const QString got = QStringLiteral("%1/%2 %3 %4/%5 %6")
                                    .arg(m.directExpenses)
                                    .arg(m.directExpenseCount)
                                    .arg(m.overheadShare)
                                    .arg(m.subscriptionShare)
                                    .arg(m.sharedToolCount)
                                    .arg(m.revenue);
            QCOMPARE(got, expected[i]);
            QCOMPARE(m.projectName, projects[i].name);
            // Both are money figures, to the cent.
            QVERIFY(std::fabs(m.trueCost - (m.directExpenses + m.overheadShare + m.subscriptionShare)) <=
                    0.005);
            QVERIFY(std::fabs(m.netProfit - (m.revenue - m.trueCost)) <= 0.005);
        }
    }

    // Revenue equal to the cost to the cent breaks even: 350.29 + 149.90 is
    // 500.19000000000005 in doubles, which would read as a loss of "USD 0,00".
    void projectBreaksEvenToTheCent() {
        // The only costs are the 350.29 expense and one month of the 149.90 plan; the revenue of
        // 500.19 equals their sum.
        const ProjectMetricsMap map = FinancialCalculator::calculateProjectMetrics(
            {expense("e1", 350.29, kToday, "p1")}, true, {project("p1")},
            {revenue("r1", 500.19, kToday, "p1")}, {subscription("s1", 149.90, QDate(2025, 6, 1), {"p1"})},
            kNow);
        const ProjectFinancialMetrics& m = *map.find("p1");
        QVERIFY2(m.trueCost <= m.revenue, qPrintable(QString::number(m.trueCost, 'g', 17)));
        // `signbit` also rejects a negative zero, which would display with a minus sign.
        QVERIFY2(m.netProfit >= 0 && !std::signbit(m.netProfit),
                 qPrintable(QString::number(m.netProfit, 'g', 17)));
    }

    void projectMetricsMap() {
        // No projects: the empty map, whatever else there is.
        QVERIFY(
            FinancialCalculator::calculateProjectMetrics({expense("e", 1, kToday)}, true, {}, {}, {}, kNow)
                .isEmpty());
        // Input order, and a repeated id keeps its first place with the later record.
        ProjectModel again = project("p1");
        again.name = "Again";
        again.budget = 99;
        // The map keeps p1 where it first appeared, but its figures come from the later record.
        const ProjectMetricsMap map = FinancialCalculator::calculateProjectMetrics(
            {}, true, {project("p2"), project("p1"), again}, {}, {}, kNow);
        QCOMPARE(map.keys(), (QList<QString>{"p2", "p1"}));
        QCOMPARE(map.find("p1")->projectName, "Again");
        QCOMPARE(map.value("p1")->budget, 99.0);
        // `value` on an absent id yields something that tests false, as `contains` confirms.
        QVERIFY(!map.value("p3"));
        QVERIFY(!map.contains("p3"));
    }

    void referenceDateDefaultsToNow() {
        // A subscription started 11 months ago has cost 12 months by now.
        const QDate today = QDate::currentDate();
        // Eleven months back, plus the current month, makes 12 months counted, so 10 a month gives
        // 120.
        const QDate start = today.addMonths(-11);
        // The reference argument is omitted, so the calculator must fall back to the current date.
        const auto map = FinancialCalculator::calculateProjectMetrics({}, true, {project("p1")}, {},
                                                                      {subscription("s", 10, start)});
        QCOMPARE(map.find("p1")->subscriptionShare, 120.0);
    }

    // Break-even progress is revenue over true cost, clamped to 0..1. With no positive cost it is
    // 1 when there is revenue and 0 otherwise. The direct ratio is direct over true cost, capped
    // at 1, and is 1 when there is no positive cost.
    void ratios_data() {
        QTest::addColumn<double>("direct");
        QTest::addColumn<double>("trueCost");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("breakEven");
        QTest::addColumn<double>("directRatio");
        QTest::newRow("no costs, no revenue") << 0.0 << 0.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("no costs, some revenue") << 0.0 << 0.0 << 10.0 << 1.0 << 1.0;
        // 500 / 1000 = 0.5 and 250 / 1000 = 0.25.
        QTest::newRow("half covered") << 250.0 << 1000.0 << 500.0 << 0.5 << 0.25;
        QTest::newRow("in profit: clamped to 1") << 1000.0 << 1000.0 << 1500.0 << 1.0 << 1.0;
        QTest::newRow("negative revenue: clamped to 0") << 100.0 << 400.0 << -50.0 << 0.0 << 0.25;
        QTest::newRow("negative costs count as none") << -10.0 << -10.0 << 0.0 << 0.0 << 1.0;
        // 120 / 100 would exceed 1, so the ratio is capped.
        QTest::newRow("direct above the total (refunds elsewhere)") << 120.0 << 100.0 << 0.0 << 0.0 << 1.0;
    }
    void ratios() {
        QFETCH(double, direct);
        QFETCH(double, trueCost);
        QFETCH(double, revenue);
        QFETCH(double, breakEven);
        QFETCH(double, directRatio);
        ProjectFinancialMetrics m;
        m.directExpenses = direct;
        m.trueCost = trueCost;
        m.revenue = revenue;
        QCOMPARE(m.breakEvenProgress(), breakEven);
        QCOMPARE(m.directCostRatio(), directRatio);
    }

    // Generated studios: with at least one active project, every expense on an existing
    // project or none, and every subscription studio-wide or listed on existing projects,
    // the true costs add up (to the cent per project) to all counted expenses plus every
    // subscription's cost to date. The studio figures agree with a plain reading of the rules.
    void generatedStudios() {
        // The 300 fixed seeds make every run generate the same studios, so a failing seed can be
        // replayed.
        for (quint32 seed = 1; seed <= 300; ++seed) {
            QRandomGenerator rng(seed);
            const auto pick = [&](int n) { return int(rng.bounded(n)); };
            Projects projects;
            // One to eight projects, each with a one-in-three chance of being cancelled.
            const int projectCount = 1 + pick(8);
            for (int i = 0; i < projectCount; ++i)
                projects.append(
                    project(QStringLiteral("p%1").arg(i), pick(3) == 0 ? "Cancelled" : "In Development"));
            // One project is forced to Released, so at least one project is always active to
            // receive overhead and studio-wide tools.
            projects[pick(projectCount)].status = QStringLiteral("Released");

            Expenses expenses;
            const QStringList categories{"software", "Salaries", "marketing", "other"};
            for (int i = 0, n = pick(60); i < n; ++i) {
                // The amounts are whole cents up to 999.99. Dates range from about 670 days back
                // to 30 days ahead, and two in three expenses are assigned to a project.
                ExpenseModel e = expense(QStringLiteral("e%1").arg(i), double(pick(100000)) / 100,
                                         kToday.addDays(-pick(700) + 30),
                                         pick(3) ? projects[pick(projectCount)].id : "", categories[pick(4)]);
                // About one in ten gets an employee id, making it a salary whatever its category;
                // the "Salaries" category also marks salaries in mixed case.
                if (pick(10) == 0) e.employeeId = QStringLiteral("m1");
                // Resetting the optional id tests an absent project alongside the empty-string
                // form above.
                if (pick(3) == 0) e.projectId.reset();
                expenses.append(e);
            }
            Revenues revenues;
            for (int i = 0, n = pick(20); i < n; ++i)
                revenues.append(revenue(QStringLiteral("r%1").arg(i), double(pick(50000)) / 100,
                                        kToday.addDays(-pick(400)),
                                        pick(2) ? projects[pick(projectCount)].id : ""));
            Subscriptions subscriptions;
            for (int i = 0, n = pick(6); i < n; ++i) {
                QStringList shared;
                // Each project joins the list with a one-in-three chance; an empty list makes the
                // subscription studio-wide.
                for (const ProjectModel& p : projects)
                    if (pick(3) == 0) shared.append(p.id);
                // Starts range up to 60 days ahead, and plans are monthly or yearly.
                subscriptions.append(subscription(QStringLiteral("s%1").arg(i), double(pick(20000)) / 100,
                                                  kToday.addDays(-pick(900) + 60), shared,
                                                  pick(2) ? "monthly" : "yearly"));
            }
            const bool salaries = pick(2);
            const double start = double(pick(1000000)) / 100;

            const ProjectMetricsMap map = FinancialCalculator::calculateProjectMetrics(
                expenses, salaries, projects, revenues, subscriptions, kNow);
            // The expected total is every counted expense plus each subscription's cost to date.
            // The one-at-a-time sums below rebuild the studio figures independently.
            double trueCosts = 0;
            for (const ProjectFinancialMetrics& m : map.values()) trueCosts += m.trueCost;
            double counted = 0, thisMonth = 0, earned = 0, earnedThisMonth = 0, monthlySubs = 0;
            for (const ExpenseModel& e : expenses) {
                if (!salaries && e.isSalary()) continue;
                counted += e.amount;
                if (e.date.date().year() == kToday.year() && e.date.date().month() == kToday.month())
                    thisMonth += e.amount;
            }
            for (const RevenueModel& r : revenues) {
                earned += r.amount;
                if (r.date.date().year() == kToday.year() && r.date.date().month() == kToday.month())
                    earnedThisMonth += r.amount;
            }
            double toDate = 0;
            for (const SubscriptionModel& s : subscriptions) {
                toDate += FinancialCalculator::costToDate(s, kToday);
                monthlySubs += s.monthlyEquivalent();
            }
            // Every cost lands on some project, each project's figure to the cent.
            QVERIFY2(std::fabs(trueCosts - (counted + toDate)) <= 0.005 * double(map.size()) + 1e-6,
                     qPrintable(
                         QStringLiteral("seed %1: %2 vs %3").arg(seed).arg(trueCosts).arg(counted + toDate)));

            const StudioFinancialMetrics s = FinancialCalculator::calculateStudioMetrics(
                expenses, salaries, projects, revenues, subscriptions, start, kNow);
            // The balance counts all revenue and all counted expenses, whatever their dates.
            QVERIFY2(std::fabs(s.currentBalance - (start + earned - counted)) < 1e-6,
                     qPrintable(QString::number(seed)));
            // Half a cent of slack allows for rounding of the burn.
            QVERIFY2(std::fabs(s.monthlyBurn - (thisMonth + monthlySubs)) <= 0.005 + 1e-9,
                     qPrintable(QString::number(seed)));
            QVERIFY2(std::fabs(s.netMonthlyCashFlow - (earnedThisMonth - s.monthlyBurn)) < 1e-6,
                     qPrintable(QString::number(seed)));
        }
    }
};

QTEST_GUILESS_MAIN(TstFinancialCalculator)
#include "tst_financial_calculator.moc"
