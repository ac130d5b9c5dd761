/*
 * Tests the dashboard screen and its widgets over a DashboardFixture, checking Turkish-formatted
 * texts, badge colours, responsive layout, charts and the twelve-month cash forecast. Pure helpers
 * such as the runway text, grid step, compact axis label and forecast projection are checked with
 * data-driven rows. Widget tests build a Screen, push new lists into the fixture's values and read
 * the widgets back at once, or with QTRY_ where a layout or a deferred refresh must settle first.
 * Several tests compare widget pointers before and after a change to show that updates refill the
 * same widgets rather than rebuilding them.
 */
#include "dashboard_fixture.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "features/dashboard/domain/cash_forecast.h"
#include "features/dashboard/domain/chart_scale.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/cash_forecast_card.h"
#include "features/dashboard/presentation/widgets/dashboard_charts_card.h"
#include "features/dashboard/presentation/widgets/dashboard_kpi_cards.h"
#include "features/dashboard/presentation/widgets/dashboard_operations_section.h"
#include "features/dashboard/presentation/widgets/dashboard_parts.h"
#include "features/dashboard/presentation/widgets/dashboard_projects_section.h"

#include <QCategoryAxis>
#include <QFontInfo>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QValueAxis>

#include <limits>

using namespace nv;
using namespace nv_test;

namespace {

// Fixed reference date; expense dates, renewal windows and forecast months below are all measured
// from it, so the forecast's first month is July 2025.
const QDate kToday(2025, 6, 15);
// Stands for an unlimited runway or an unbounded axis maximum in the data rows.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns a palette constant into a QColor so it can be compared with == against the QColor getters
// of the widgets.
QColor c(QRgb rgb) { return colors::color(rgb); }

// Fills a metrics value directly, bypassing FinanceState, so formatting and card tests control
// every figure; the defaults of 1000 starting, 500 burn and 50 subscriptions are what produce the
// USD 1.000,00, 500,00 and 50,00 texts checked in kpiCardsPerHealth.
StudioFinancialMetrics metrics(double balance, double runway, double net, FinancialHealthStatus status,
                               double starting = 1000, double burn = 500, double subs = 50) {
    StudioFinancialMetrics m;
    m.startingBalance = starting;
    m.currentBalance = balance;
    m.runwayMonths = runway;
    m.netMonthlyCashFlow = net;
    m.healthStatus = status;
    m.monthlyBurn = burn;
    m.monthlySubscriptionCost = subs;
    return m;
}

// The fixture is declared before the screen so it is constructed first; the screen takes
// references to its states. The 1280 width is above the 1200 threshold at which kpiColumns expects
// four card columns.
struct Screen {
    DashboardFixture f;
    DashboardScreen screen;
    explicit Screen(double starting = 10000)
        : f(kToday, starting),
          screen({f.finance, f.dashboard, f.current, f.projects, f.subscriptions, f.navigation}) {
        screen.resize(1280, 900);
    }
};

// Reads the rowTitle property each row widget carries, giving the order of the rows as plain
// strings.
QStringList rowTitles(const QList<QWidget*>& rows) {
    QStringList out;
    for (QWidget* w : rows) out << w->property("rowTitle").toString();
    return out;
}

} // namespace

class TstDashboardScreen : public QObject {
    Q_OBJECT

private slots:
    // The rows show the precedence of formatRunwayTr: a negative or zero balance reads as out of
    // cash even with an infinite runway, then infinity, then 60 months and more, then 12 months
    // and more with a year figure (15.5 / 12 is about 1.3), then months alone, always with a
    // decimal comma.
    void runwayTexts_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("runway");
        QTest::addColumn<QString>("text");
        QTest::newRow("out of cash") << -500.0 << kInf << "Nakit tükendi";
        QTest::newRow("zero balance") << 0.0 << 0.0 << "Nakit tükendi";
        QTest::newRow("infinite") << 100.0 << kInf << "Süresiz (Kendi kendini çeviriyor)";
        QTest::newRow("72 months") << 100.0 << 72.0 << "5 yıldan fazla";
        QTest::newRow("60 months") << 100.0 << 60.0 << "5 yıldan fazla";
        QTest::newRow("15.5 months") << 100.0 << 15.5 << "15,5 ay (yaklaşık 1,3 yıl)";
        QTest::newRow("12 months") << 100.0 << 12.0 << "12,0 ay (yaklaşık 1,0 yıl)";
        QTest::newRow("7.5 months") << 100.0 << 7.5 << "7,5 ay";
    }
    void runwayTexts() {
        QFETCH(double, balance);
        QFETCH(double, runway);
        QFETCH(QString, text);
        // Net and status are held fixed so that only balance and runway vary between rows.
        QCOMPARE(formatRunwayTr(metrics(balance, runway, -1, FinancialHealthStatus::critical)), text);
    }

    // Every card's texts and colours for each health state.
    void kpiCardsPerHealth_data() {
        // Only the critical row has a negative balance, so only it reaches the cash-shortfall
        // branch below; only self-sustaining has a positive net, and its 200 is the +USD 200,00
        // the inflow branch expects.
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("net");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QRgb>("accent");
        using S = FinancialHealthStatus;
        QTest::newRow("self-sustaining")
            << int(S::selfSustaining) << 5000.0 << 200.0 << "Kendi Kendini Çeviriyor" << QRgb(0x059669);
        QTest::newRow("comfortable") << int(S::comfortable) << 5000.0 << -10.0 << "Çok Rahat"
                                     << QRgb(0x0284C7);
        QTest::newRow("healthy") << int(S::healthy) << 5000.0 << -10.0 << "Güvenli" << QRgb(0x10B981);
        QTest::newRow("caution") << int(S::caution) << 5000.0 << -10.0 << "Dikkat Edilmeli" << QRgb(0xD97706);
        QTest::newRow("warning") << int(S::warning) << 5000.0 << -10.0 << "Kritik Eşik" << QRgb(0xEA580C);
        QTest::newRow("critical") << int(S::critical) << -500.0 << -700.0 << "Acil Durum" << QRgb(0xDC2626);
    }
    void kpiCardsPerHealth() {
        QFETCH(int, status);
        QFETCH(double, balance);
        QFETCH(double, net);
        QFETCH(QString, badge);
        QFETCH(QRgb, accent);
        DashboardKpiCards cards;
        // The runway of 8 months is used in every row, yet with a balance of -500 the runway card
        // must still read as out of cash.
        cards.setMetrics(metrics(balance, 8, net, FinancialHealthStatus(status), 1000, 500, 50), "USD", true);
        QCOMPARE(cards.runwayCard()->badgeText(), badge);
        // Masking with 0xFFFFFF drops the alpha byte so only the RGB part of the colour is
        // compared.
        QCOMPARE(cards.runwayCard()->badgeColor().rgb() & 0xFFFFFF, accent);
        QCOMPARE(cards.runwayCard()->iconColor().rgb() & 0xFFFFFF, accent);
        // Money is written with the currency code first, dots between thousands and a comma before
        // the two decimals.
        QCOMPARE(cards.balanceCard()->subtitle(), QStringLiteral("Açılış sermayesi: USD 1.000,00"));
        QCOMPARE(cards.burnCard()->value(), QStringLiteral("USD 500,00 / ay"));
        QCOMPARE(cards.burnCard()->subtitle(), QStringLiteral("Abonelikler: USD 50,00 / ay"));
        if (balance >= 0) {
            QCOMPARE(cards.balanceCard()->badgeText(), QStringLiteral("Artıda"));
            QCOMPARE(cards.balanceCard()->badgeColor(), c(colors::success));
        } else {
            QCOMPARE(cards.balanceCard()->badgeText(), QStringLiteral("Nakit Açığı"));
            QCOMPARE(cards.balanceCard()->badgeColor(), c(colors::danger));
            QCOMPARE(cards.runwayCard()->value(), QStringLiteral("Nakit tükendi"));
        }
        if (net >= 0) {
            QCOMPARE(cards.cashFlowCard()->value(), QStringLiteral("+USD 200,00"));
            QCOMPARE(cards.cashFlowCard()->badgeText(), QStringLiteral("Kasa Artıda"));
            QCOMPARE(cards.cashFlowCard()->badgeColor(), c(colors::success));
            QCOMPARE(cards.runwayCard()->subtitle(),
                     QStringLiteral("Gelirler stüdyo giderlerini karşılıyor"));
        } else {
            // Only the sign and prefix are checked because the net is -10 in most rows and -700 in
            // the critical one.
            QVERIFY(cards.cashFlowCard()->value().startsWith(u"-USD "));
            QCOMPARE(cards.cashFlowCard()->badgeText(), QStringLiteral("Nakit Çıkışı"));
            QCOMPARE(cards.cashFlowCard()->badgeColor().rgb() & 0xFFFFFF, QRgb(0xD97706));
            QCOMPARE(cards.runwayCard()->subtitle(), QStringLiteral("Mevcut paranın yeteceği tahmini süre"));
        }
        QCOMPARE(cards.cashFlowCard()->subtitle(), QStringLiteral("Aylık gelir ve gider farkı"));
    }

    // A long figure in a narrow card is drawn smaller, whole, before it would be cut.
    void longFigureShrinksBeforeItIsCut() {
        DashboardKpiCards cards;
        // The theme's figure style (this test runs without the application's style sheet).
        cards.setStyleSheet(
            QStringLiteral("QLabel[textStyle=\"figure\"] { font-size: 24px; font-weight: 700; }"));
        cards.setMetrics(metrics(5000, 17, -10, FinancialHealthStatus::healthy, 1000, 500, 50), "USD", true);
        cards.resize(1224, 400); // four in a row
        cards.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cards));
        // kpiValue is the label holding the figure; text() is the full string, while shownText()
        // and shownFont() report what is painted after fitting to the width.
        auto* value = cards.runwayCard()->findChild<ElideLabel*>("kpiValue");
        QCOMPARE(value->text(), QStringLiteral("17,0 ay (yaklaşık 1,4 yıl)"));
        QCOMPARE(value->shownText(), value->text());
        // Together these pin the shrink between 17 and 24 pixels: smaller than the styled size,
        // never below the floor.
        QVERIFY(QFontInfo(value->shownFont()).pixelSize() < 24);
        QVERIFY(QFontInfo(value->shownFont()).pixelSize() >= 17);
        // A short figure keeps the full size; one too long even at the smallest is cut.
        auto* balance = cards.balanceCard()->findChild<ElideLabel*>("kpiValue");
        // The balance figure fits at full size, so it is not shrunk at all.
        QCOMPARE(QFontInfo(balance->shownFont()).pixelSize(), 24);
        cards.resize(600, 400);
        // At 150 pixels the runway text no longer fits even at 17 pixels, so it is elided with a
        // trailing ellipsis, code point 0x2026, and stays at the floor size; QTRY_ waits for the
        // relayout.
        cards.runwayCard()->setFixedWidth(150);
        QTRY_VERIFY(value->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(QFontInfo(value->shownFont()).pixelSize(), 17);
    }

    // The metrics are identical in both calls; only the include-salaries flag passed to setMetrics
    // changes the burn card's badge text and colour.
    void salaryBadge() {
        DashboardKpiCards cards;
        const auto m = metrics(100, 8, -1, FinancialHealthStatus::caution);
        cards.setMetrics(m, "USD", true);
        QCOMPARE(cards.burnCard()->badgeText(), QStringLiteral("Maaşlar Dahil"));
        QCOMPARE(cards.burnCard()->badgeColor(), c(colors::success));
        cards.setMetrics(m, "USD", false);
        QCOMPARE(cards.burnCard()->badgeText(), QStringLiteral("Maaşlar Hariç"));
        QCOMPARE(cards.burnCard()->badgeColor().rgb() & 0xFFFFFF, QRgb(0x6366F1));
    }

    // The thresholds are inclusive: 1200 and above gives four columns, 900 to 1199 two, and below
    // 900 one.
    void kpiColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1280") << 1280 << 4;
        QTest::newRow("1200") << 1200 << 4;
        QTest::newRow("1199") << 1199 << 2;
        QTest::newRow("900") << 900 << 2;
        QTest::newRow("899") << 899 << 1;
    }
    void kpiColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        DashboardKpiCards cards;
        cards.resize(width, 600);
        cards.show();
        // QTRY_ waits because the column count is recomputed on resize after the widget is shown,
        // not at once.
        QTRY_COMPARE(cards.columns(), columns);
    }

    // Clearing the current studio to nullopt switches the screen to its prompt without any event
    // loop turn.
    void noStudioShowsPrompt() {
        Screen s;
        QVERIFY(!s.screen.showsPrompt());
        s.f.current.set(std::nullopt);
        QVERIFY(s.screen.showsPrompt());
    }

    void header() {
        Screen s;
        s.screen.show();
        QCOMPARE(s.screen.titleLabel()->text(), QStringLiteral("Quiet Pine Games"));
        QVERIFY(s.screen.controlsBesideTitle());
        // Each pair is a shortcut destination and the navigation index its click should write; in
        // every pair the two numbers are the same.
        const QList<QPair<int, int>> shortcuts = {{5, 5}, {2, 2}, {3, 3}, {4, 4}};
        for (const auto& [dest, index] : shortcuts) {
            s.screen.shortcut(dest)->click();
            QCOMPARE(s.f.navigation.get(), index);
        }
        // At 690 wide the controls leave the title's row.
        s.screen.resize(690, 900);
        QTRY_VERIFY(!s.screen.controlsBesideTitle());
        // Below the title: the shortcuts keep one row under the switch while it fits…
        const auto tops = [&] {
            QSet<int> ys;
            for (int dest : {5, 2, 3, 4}) ys << s.screen.shortcut(dest)->mapTo(&s.screen, QPoint()).y();
            return ys;
        };
        auto* salarySwitch = s.screen.findChild<QWidget*>("salarySwitch");
        QTRY_COMPARE(tops().size(), 1);
        // The salary switch is above the shortcut row, so the row goes under it.
        QVERIFY(salarySwitch->mapTo(&s.screen, QPoint()).y() < *tops().begin());
        // …and stack when even that row is wider than the page.
        s.screen.resize(260, 900);
        QTRY_COMPARE(tops().size(), 4);
    }

    void kpiErrorAndLoading() {
        Screen s;
        QCOMPARE(s.screen.kpiFace(), DashboardScreen::KpiFace::Cards);
        // Only expenses changes here while the other lists stay as data; one list loading or
        // failing is enough to change the KPI face.
        s.f.expenses.set(Async<QList<ExpenseModel>>::loading());
        QCOMPARE(s.screen.kpiFace(), DashboardScreen::KpiFace::Loading);
        s.f.expenses.set(Async<QList<ExpenseModel>>::error("boom"));
        QCOMPARE(s.screen.kpiFace(), DashboardScreen::KpiFace::Error);
        // The error text from the async value is appended after a fixed Turkish prefix and colon.
        QCOMPARE(s.screen.kpiErrorText(),
                 QStringLiteral("Finansal veriler yüklenirken bir hata oluştu: boom"));
    }

    // Changing a list, the studio or the switch redraws the same widgets in place.
    void liveUpdateWithoutRebuild() {
        Screen s;
        s.screen.show();
        KpiCard* balance = s.screen.kpiCards()->balanceCard();
        QCOMPARE(balance->value(), QStringLiteral("USD 10.000,00"));
        // With salaries included both expenses count: 10000 - 2500 - 500 = 7000.
        s.f.expenses.set(Async<QList<ExpenseModel>>::data(
            {expense("e1", 2500, kToday), expense("e2", 500, kToday, {}, "salaries")}));
        // The same pointer shows the card was refilled, not replaced.
        QCOMPARE(s.screen.kpiCards()->balanceCard(), balance);
        QCOMPARE(balance->value(), QStringLiteral("USD 7.000,00"));
        QCOMPARE(s.screen.operations()->movementRows().size(), 2);
        // Two donut slices, one per expense category.
        QCOMPARE(s.screen.charts()->expenses()->series()->count(), 2);

        // The salary switch: the salary expense leaves the balance and the donut.
        s.screen.salaryButton(false)->click();
        QCOMPARE(s.f.finance.includeSalaries.get(), false);
        QVERIFY(s.screen.salaryButton(false)->isChecked());
        QVERIFY(!s.screen.salaryButton(true)->isChecked());
        // Without salaries only the 2500 expense counts: 10000 - 2500 = 7500.
        QCOMPARE(balance->value(), QStringLiteral("USD 7.500,00"));
        QCOMPARE(s.screen.kpiCards()->burnCard()->badgeText(), QStringLiteral("Maaşlar Hariç"));
        QCOMPARE(s.screen.charts()->expenses()->series()->count(), 1);
        QCOMPARE(s.screen.operations()->movementRows().size(), 2); // movements keep salaries

        // A new starting balance through the studio.
        s.f.current.set(studio(20000));
        // The switch stays off through the studio change: 20000 - 2500 = 17500.
        QCOMPARE(balance->value(), QStringLiteral("USD 17.500,00"));
        QCOMPARE(s.screen.kpiCards()->balanceCard(), balance);
    }

    void movementFilter() {
        Screen s;
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 100, kToday.addDays(-1))}));
        s.f.revenues.set(Async<QList<RevenueModel>>::data({revenue("r1", 300, kToday, {}, "grants")}));
        auto* ops = s.screen.operations();
        // The revenue dated today comes before the expense dated yesterday, and later the one from
        // three days back lands last, consistent with newest-first order; an expense made without
        // a category shows under the software and licences title.
        QCOMPARE(rowTitles(ops->movementRows()), (QStringList{"Destek ve Hibeler", "Yazılım ve Lisanslar"}));
        const auto rows = ops->movementRows();
        QCOMPARE(rows.at(0)->property("rowAmount").toString(), QStringLiteral("+USD 300,00"));
        QCOMPARE(rows.at(1)->property("rowAmount").toString(), QStringLiteral("-USD 100,00"));
        // The subtitle is the date as dd.MM.yyyy, a bullet, and the project label, which reads as
        // a general studio expense when the expense has no project.
        QCOMPARE(rows.at(1)->property("rowSubtitle").toString(),
                 QStringLiteral("14.06.2025 • Genel Stüdyo Gideri"));

        // A change refills the rows already there: the same widgets, new contents, the
        // receipt mark and the revenue colour following the movement on each row.
        const auto receiptShown = [](QWidget* row) {
            return !row->findChild<QWidget*>(QStringLiteral("receiptIcon"))->isHidden();
        };
        const auto amountTone = [](QWidget* row) {
            return row->findChild<QWidget*>(QStringLiteral("movementAmount"))->property("tone");
        };
        ExpenseModel withReceipt = expense("e1", 100, kToday.addDays(-1));
        withReceipt.receiptUrl = QStringLiteral("https://x/storage/v1/object/public/receipts/w/e1.png");
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({withReceipt}));
        // The same widget pointers come back: the rows were refilled in place.
        QCOMPARE(ops->movementRows(), rows);
        QVERIFY(receiptShown(rows.at(1)));
        s.f.expenses.set(Async<QList<ExpenseModel>>::data(
            {expense("e1", 100, kToday.addDays(-1)), expense("e2", 40, kToday.addDays(-3))}));
        const auto grown = ops->movementRows();
        QCOMPARE(grown.size(), 3);
        // Growing the list keeps the first two widgets and appends a third.
        QCOMPARE(grown.mid(0, 2), rows);
        // Row 1 now shows e1 without a receipt URL, so its receipt icon is hidden again and no
        // mark from the previous contents remains.
        QVERIFY(!receiptShown(grown.at(1)));
        QCOMPARE(grown.at(2)->property("rowAmount").toString(), QStringLiteral("-USD 40,00"));
        // The revenue row carries the success tone, while an expense row has no tone property at
        // all, so its variant is invalid.
        QCOMPARE(amountTone(grown.at(0)).toString(), QStringLiteral("success"));
        QVERIFY(!amountTone(grown.at(1)).isValid());
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 100, kToday.addDays(-1))}));
        // Shrinking back to one expense drops the appended row and leaves the original two
        // widgets.
        QCOMPARE(ops->movementRows(), rows);

        auto* revenues = ops->filterButton(DashboardTransactionFilter::revenues);
        auto* expenses = ops->filterButton(DashboardTransactionFilter::expenses);
        revenues->click();
        // The click writes the filter into the dashboard state, which the rows are rebuilt from.
        QCOMPARE(s.f.dashboard.transactionFilter.get(), DashboardTransactionFilter::revenues);
        QCOMPARE(rowTitles(ops->movementRows()), QStringList{"Destek ve Hibeler"});
        QVERIFY(revenues->isChecked());
        revenues->click(); // a second press returns to all
        QCOMPARE(s.f.dashboard.transactionFilter.get(), DashboardTransactionFilter::all);
        QVERIFY(ops->filterButton(DashboardTransactionFilter::all)->isChecked());
        // Back to all: the revenue plus the one expense.
        QCOMPARE(ops->movementRows().size(), 2);
        expenses->click();
        QCOMPARE(rowTitles(ops->movementRows()), QStringList{"Yazılım ve Lisanslar"});

        // Empty texts follow the filter.
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({}));
        // With the expense filter on and no expenses, the heading names expenses; the revenue and
        // all headings below follow the filter the same way.
        QCOMPARE(ops->movementsEmptyHeading(), QStringLiteral("Henüz gider kaydı yok"));
        revenues->click();
        s.f.revenues.set(Async<QList<RevenueModel>>::data({}));
        QCOMPARE(ops->movementsEmptyHeading(), QStringLiteral("Henüz gelir kaydı yok"));
        ops->filterButton(DashboardTransactionFilter::all)->click();
        QCOMPARE(ops->movementsEmptyHeading(), QStringLiteral("Henüz işlem kaydı yok"));
    }

    void renewalsWindow() {
        Screen s;
        // Monthly plans started on the given day of an earlier month renew on that day.
        auto monthly = [](const QString& id, int inDays) {
            // Starting two months earlier on the target day puts the next monthly renewal inDays
            // from today.
            return subscription(id, 30, kToday.addDays(inDays).addMonths(-2));
        };
        s.f.subscriptions.set(Async<QList<SubscriptionModel>>::data({
            monthly("in5", 5), monthly("today", 0), monthly("in3", 3), monthly("in15", 15),
            subscription("future", 30, kToday.addDays(3)), // not started yet
        }));
        auto* ops = s.screen.operations();
        // Only renewals 0 to 5 days away are listed, sorted by days left; in15 lies outside the
        // window and future has not started.
        QCOMPARE(rowTitles(ops->renewalRows()), (QStringList{"today", "in3", "in5"}));
        QCOMPARE(renewalBadgeText(0), QStringLiteral("Bugün"));
        QCOMPARE(renewalBadgeText(5), QStringLiteral("5 gün kaldı"));
        // The colour changes between 3 and 4 days left.
        QCOMPARE(renewalBadgeColor(0), c(colors::danger));
        QCOMPARE(renewalBadgeColor(3), c(colors::danger));
        QCOMPARE(renewalBadgeColor(4), c(colors::warning));
        // Exactly one badge per row; row 2 holds in5.
        const auto badges = ops->renewalRows().at(2)->findChildren<QLabel*>("renewalBadge");
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first()->text(), QStringLiteral("5 gün kaldı"));
        // Amounts carry a per-month suffix after the formatted price.
        QCOMPARE(ops->renewalRows().at(0)->findChild<QLabel*>("renewalAmount")->text(),
                 QStringLiteral("USD 30,00/ay"));
    }

    void gridLineStep_data() {
        QTest::addColumn<double>("axisMax");
        QTest::addColumn<double>("step");
        // The step is a 1, 2 or 5 times a power of ten, the smallest that gives at most ten lines:
        // 11500 / 1000 would be 11.5 lines, so 2000; 23000 / 2000 is 11.5, so 5000; 57500 / 5000
        // is 11.5, so 10000; 1.15e6 / 100000 is 11.5, so 200000. Zero and infinity fall back to
        // 1000.
        QTest::newRow("nothing") << 0.0 << 1000.0;
        QTest::newRow("small") << 2300.0 << 1000.0;
        QTest::newRow("ten lines") << 10000.0 << 1000.0;
        QTest::newRow("just over") << 11500.0 << 2000.0;
        QTest::newRow("twenty thousand") << 20000.0 << 2000.0;
        QTest::newRow("23k") << 23000.0 << 5000.0;
        QTest::newRow("50k") << 50000.0 << 5000.0;
        QTest::newRow("57.5k") << 57500.0 << 10000.0;
        QTest::newRow("TRY millions") << 1.15e6 << 200000.0;
        QTest::newRow("JPY billions") << 3.45e9 << 5e8;
        QTest::newRow("infinite") << kInf << 1000.0;
    }
    void gridLineStep() {
        QFETCH(double, axisMax);
        QFETCH(double, step);
        QCOMPARE(dashboard::gridLineStep(axisMax), step);
        // The rule behind every finite positive row: no more than ten grid intervals, with a small
        // tolerance for floating-point division.
        if (std::isfinite(axisMax) && axisMax > 0) QVERIFY(axisMax / step <= 10.0 + 1e-9);
    }

    void compactAxisLabel_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        // Thousands become bin, millions mn and billions mr; a decimal comma appears only when the
        // value is not whole, and the minus sign is kept.
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("hundreds") << 750.0 << "750";
        QTest::newRow("thousand") << 1000.0 << "1 bin";
        QTest::newRow("thousands with a fraction") << 2500.0 << "2,5 bin";
        QTest::newRow("hundred thousands") << 250000.0 << "250 bin";
        QTest::newRow("million") << 1e6 << "1 mn";
        QTest::newRow("millions with a fraction") << 1.5e6 << "1,5 mn";
        QTest::newRow("hundreds of millions") << 5e8 << "500 mn";
        QTest::newRow("billions") << 2e9 << "2 mr";
        QTest::newRow("negative") << -20000.0 << "-20 bin";
        QTest::newRow("negative small") << -500.0 << "-500";
    }
    void compactAxisLabel() {
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(dashboard::compactAxisLabel(value), label);
    }

    // The revenue chart applies the rule to its axis (0 … 1.15 × the largest bar).
    void revenueChartAxis() {
        Screen s;
        // The largest bar, 1,000,000, times 1.15 gives the axis maximum of 1,150,000, and the grid
        // step for that is 200000.
        s.f.revenues.set(Async<QList<RevenueModel>>::data(
            {revenue("r1", 1000000, kToday, {}, "steam"), revenue("r2", 250000, kToday, {}, "grants")}));
        auto* bars = s.screen.charts()->revenues();
        QVERIFY(!bars->isEmptyShown());
        QCOMPARE(bars->valueAxis()->max(), 1150000.0);
        QCOMPARE(bars->valueAxis()->tickInterval(), 200000.0);
        // Category labels are the category keys upper-cased, while tooltips and legend lines use
        // the display names.
        QCOMPARE(bars->categories(), (QStringList{"STEAM", "GRANTS"}));
        QCOMPARE(bars->tooltipFor(1), QStringLiteral("Destek ve Hibeler\nUSD 250.000,00"));
        // The share is of the revenue total: 1,000,000 of 1,250,000 is 80.0%.
        QCOMPARE(bars->legendLines().first(), QStringLiteral("Steam Satışları USD 1.000.000,00 (%80,0)"));
    }

    void expenseDonut() {
        Screen s;
        auto* donut = s.screen.charts()->expenses();
        // No expenses yet, so the empty state is shown instead of slices.
        QVERIFY(donut->isEmptyShown());
        // 7.9 % of the total: no text in its section, but a legend line.
        s.f.expenses.set(Async<QList<ExpenseModel>>::data(
            {expense("e1", 921, kToday, {}, "software"), expense("e2", 79, kToday, {}, "marketing")}));
        QVERIFY(!donut->isEmptyShown());
        // 921 of 1000 rounds to %92 inside its section; 79 of 1000 is 7.9%, too small for a
        // section label, so that label is empty.
        QCOMPARE(donut->sectionLabels(), (QStringList{"%92", ""}));
        QCOMPARE(donut->legendLines().at(1), QStringLiteral("Pazarlama ve Reklam USD 79,00 (%7,9)"));
        // With nothing selected the centre shows the number of categories; select(1) shows that
        // slice's share and name, and select(-1) clears it.
        QCOMPARE(donut->centreValue(), QStringLiteral("2"));
        QCOMPARE(donut->centreCaption(), QStringLiteral("Kategori"));
        donut->select(1);
        QCOMPARE(donut->centreValue(), QStringLiteral("%7,9"));
        QCOMPARE(donut->centreCaption(), QStringLiteral("Pazarlama ve Reklam"));
        donut->select(-1);
        QCOMPARE(donut->centreValue(), QStringLiteral("2"));
    }

    void projectsSection() {
        Screen s;
        auto* section = s.screen.projectsSection();
        QCOMPARE(section->face(), DashboardProjectsSection::Face::Empty);
        s.f.projects.set(Async<QList<ProjectModel>>::data({project("amber", "In Development", 1000),
                                                           project("red", "In Development", 1000),
                                                           project("none", "In Development", 0)}));
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 900, kToday, "amber"),
                                                           expense("e2", 1100, kToday, "red"),
                                                           expense("e3", 300, kToday, "none")}));
        const auto rows = section->rows();
        QCOMPARE(rows.size(), 3);
        auto text = [](QWidget* row, const char* name) { return row->findChild<QLabel*>(name)->text(); };
        // Project sums use no decimals: 900 spent of a 1000 budget is 90%.
        QCOMPARE(text(rows[0], "projectSpent"), QStringLiteral("Harcanan: USD 900"));
        QCOMPARE(text(rows[0], "projectBudget"), QStringLiteral("Bütçe: USD 1.000 (%90)"));
        auto* bar0 = rows[0]->findChild<ThinBar*>("projectBar");
        // The bar holds spent / budget, here 0.9, still under the budget and drawn in 0xF59E0B.
        QCOMPARE(bar0->value(), 0.9);
        QCOMPARE(bar0->color().rgb() & 0xFFFFFF, QRgb(0xF59E0B));
        QCOMPARE(text(rows[1], "projectBudget"), QStringLiteral("Bütçe: USD 1.000 (%110)"));
        QCOMPARE(rows[1]->findChild<QLabel*>("projectBudget")->property("tone").toString(),
                 QStringLiteral("danger"));
        auto* bar1 = rows[1]->findChild<ThinBar*>("projectBar");
        // At 110% the text keeps the real percentage and takes the danger tone, while the bar is
        // capped at 1.0.
        QCOMPARE(bar1->value(), 1.0);
        QCOMPARE(bar1->color(), c(colors::danger));
        // With no revenue for the project, the result is the 1100 spent as a negative figure,
        // captioned as a net loss.
        QCOMPARE(text(rows[1], "projectResult"), QStringLiteral("-USD 1.100"));
        QCOMPARE(text(rows[1], "projectResultCaption"), QStringLiteral("Net Zarar"));
        // A zero budget gives no percentage and an empty bar, not a division by zero.
        QCOMPARE(text(rows[2], "projectBudget"), QStringLiteral("Bütçe Tanımsız"));
        QCOMPARE(rows[2]->findChild<ThinBar*>("projectBar")->value(), 0.0);
    }

    void forecastMonths_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("monthly");
        QTest::addColumn<int>("runOut"); // -1: never
        // runOut is the zero-based index of the first month with a balance at or below zero: 1000
        // - 4 × 300 = -200 at index 3; 900 - 3 × 300 = 0 at index 2, since zero counts; a negative
        // start is index 0; 13000 - 12 × 1000 = 1000 never gets there.
        QTest::newRow("runs out in the 4th month") << 1000.0 << 300.0 << 3;
        QTest::newRow("exactly zero counts") << 900.0 << 300.0 << 2;
        QTest::newRow("already out") << -50.0 << 10.0 << 0;
        QTest::newRow("never, no burn") << 1000.0 << 0.0 << -1;
        QTest::newRow("never within a year") << 13000.0 << 1000.0 << -1;
    }
    void forecastMonths() {
        QFETCH(double, balance);
        QFETCH(double, monthly);
        QFETCH(int, runOut);
        const auto f = dashboard::CashForecast::project(balance, monthly, {}, kToday);
        // Twelve months, each on the first day, starting with the month after today.
        QCOMPARE(f.months.size(), 12);
        QCOMPARE(f.months.first().month, QDate(2025, 7, 1));
        QCOMPARE(f.months.last().month, QDate(2026, 6, 1));
        // With no subscriptions each month takes exactly the monthly figure, so the last balance
        // is the start minus twelve of them.
        QCOMPARE(f.months.last().balance, balance - 12 * monthly);
        QCOMPARE(f.runOutIndex.value_or(-1), runOut);
    }

    void forecastRenewals() {
        // A yearly plan started in September pays in September only; a monthly one from
        // its start month on.
        const QList<SubscriptionModel> subs = {subscription("y", 1200, QDate(2024, 9, 10), {}, "yearly"),
                                               subscription("m", 50, QDate(2025, 9, 1))};
        const auto f = dashboard::CashForecast::project(10000, 100, subs, kToday);
        // Index 0 is July because the projection starts the month after kToday.
        QCOMPARE(f.months.at(0).outflow, 100.0);             // July
        QCOMPARE(f.months.at(1).outflow, 100.0);             // August
        QCOMPARE(f.months.at(2).outflow, 100.0 + 1200 + 50); // September
        QCOMPARE(f.months.at(3).outflow, 150.0);             // October
    }

    // The card marks the run-out month and draws a second line with the switch off.
    void forecastCard() {
        // Starting balance 1000 with two expenses dated today: 50 ordinary and 200 salary.
        Screen s(1000);
        s.f.expenses.set(Async<QList<ExpenseModel>>::data(
            {expense("e1", 50, kToday), expense("e2", 200, kToday, {}, "salaries")}));
        auto* card = s.screen.forecast();
        // QTRY_ lets any deferred forecast refresh settle before reading it.
        QTRY_VERIFY(card->forecast().runsOut());
        // Balance 750, 250 a month: after July 500, August 250, September 0.
        QCOMPARE(*card->forecast().runOutMonth(), QDate(2025, 9, 1));
        QCOMPARE(card->runOutText(), QStringLiteral("Nakit Eylül 2025 ayında tükeniyor"));
        QVERIFY(!card->showsSecondLine());
        // The table marks the run-out month with a dot after its name.
        QVERIFY(card->tableHtml().contains(u"Eylül 2025 ●"));
        s.f.finance.setIncludeSalaries(false);
        QTRY_VERIFY(card->showsSecondLine());
        // Without salaries: balance 950, 50 a month: lasts the year.
        QVERIFY(!card->forecast().runsOut());
        QCOMPARE(card->runOutText(), QStringLiteral("12 ay içinde nakit tükenmiyor"));
        // withSalaries keeps the projection with salaries for the second line, and it still runs
        // out in September.
        QCOMPARE(card->withSalaries().runOutMonth(), std::optional<QDate>(QDate(2025, 9, 1)));
        QVERIFY(card->tableHtml().contains(u"Maaşlar dahil"));
    }

    // A balance already at or below zero: the card says so instead of naming a month.
    void forecastAlreadyOut() {
        Screen s(0);
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 100, kToday)}));
        auto* card = s.screen.forecast();
        // Starting at 0 with 100 spent gives -100.
        QTRY_COMPARE(card->forecast().startBalance, -100.0);
        QCOMPARE(card->runOutText(), QStringLiteral("Nakit tükendi"));
        // No month is marked, as the cash is gone before the first projected month.
        QVERIFY(!card->tableHtml().contains(u"●"));
        QVERIFY(!card->showsEmptyState());
        // Nothing at all to project (a new studio): a note, not a flat line at zero.
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({}));
        // With the only expense removed and a zero balance there is nothing to project, and the
        // run-out text is cleared.
        QTRY_VERIFY(card->showsEmptyState());
        QCOMPARE(card->runOutText(), QString());
        // The first expense brings the chart back.
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e2", 40, kToday)}));
        QTRY_VERIFY(!card->showsEmptyState());
        QCOMPARE(card->runOutText(), QStringLiteral("Nakit tükendi"));
    }

    // The forecast's value axis is labelled on its grid values, grouped the Turkish way.
    void forecastAxisLabels() {
        Screen s(3000000);
        s.f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 150000, kToday)}));
        auto* card = s.screen.forecast();
        // 3,000,000 starting minus the one 150,000 expense leaves 2,850,000.
        QTRY_COMPARE(card->forecast().startBalance, 2850000.0);
        QCOMPARE(card->forecast().months.last().balance, 1050000.0); // 150 bin a month for 12 months
        auto* axis = qobject_cast<QCategoryAxis*>(card->valueAxis());
        QVERIFY(axis);
        const QStringList labels = axis->categoriesLabels();
        QCOMPARE(labels.first(), QStringLiteral("0"));
        QVERIFY(labels.contains(QStringLiteral("1 mn")));
        QVERIFY(labels.contains(QStringLiteral("3 mn")));
        // At most eight labels, far fewer than one per monthly step, because labels follow the
        // grid step.
        QVERIFY(labels.size() <= 8);
        // Every label sits on a grid value.
        for (const QString& l : labels) QCOMPARE(std::fmod(axis->endValue(l), axis->tickInterval()), 0.0);
    }
};

// Runs the slots under QTest's main; the moc include supplies the Q_OBJECT code for the class
// defined in this file.
QTEST_MAIN(TstDashboardScreen)
#include "tst_dashboard_screen.moc"
