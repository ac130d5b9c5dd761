/*
 * Checks the renewal chip and the renewal calendar against fixed calendar dates. Each case builds
 * a subscription with sub(), passes an explicit today date to renewalChip or renewalsWithin, and
 * compares the chip text, its soon flag or the dated list of payments. No clock is read, so every
 * result depends only on the inputs. The chip test also ties the soon flag to
 * SubscriptionSummaryStats::renewingSoon for a one-item list.
 */
#include "features/subscriptions/domain/renewal_calendar.h"

#include <QTest>

using namespace nv;

namespace {

// Builds a subscription in workspace w1 whose name equals its id and whose start is midnight of
// the given date, so the rows only need to vary the cycle and the start.
SubscriptionModel sub(const QString& id, double amount, const QString& cycle, const QDate& start) {
    SubscriptionModel s;
    s.id = id;
    s.workspaceId = "w1";
    s.name = id;
    s.amount = amount;
    s.billingCycle = cycle;
    s.startDate = QDateTime(start, QTime(0, 0));
    return s;
}

} // namespace

class TstRenewalCalendar : public QObject {
    Q_OBJECT
private slots:
    // The chip's text and highlight around month ends, leap days and start days.
    void chip_data() {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("soon");
        // A monthly renewal from day 31 is clamped to the month's last day: from 10 Feb to 28 Feb
        // is 18 days, which is outside the highlight.
        QTest::newRow("31 Jan, in February: the last day of February")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 2, 10)
            << "18 gün sonra yenileniyor (28.02.2025)" << false;
        QTest::newRow("31 Jan, three days before 28 Feb: highlighted")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 2, 25) << "3 gün sonra yenileniyor (28.02.2025)"
            << true;
        QTest::newRow("31 Jan, on 28 Feb: today")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 2, 28) << "Bugün yenileniyor" << true;
        // After the clamped renewal the next one goes back to day 31, so the date comes from the
        // start day and not from the previous renewal: from 1 Mar to 31 Mar is 30 days.
        QTest::newRow("31 Jan, the day after 28 Feb: 31 March")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 3, 1) << "30 gün sonra yenileniyor (31.03.2025)"
            << false;
        QTest::newRow("31 Jan, leap year: 29 Feb") << "monthly" << QDate(2024, 1, 31) << QDate(2024, 2, 20)
                                                   << "9 gün sonra yenileniyor (29.02.2024)" << false;
        // This is the highlight boundary: from 8 Feb to 15 Feb is 7 days and still counts as soon,
        // while the 9-day leap-year row above does not.
        QTest::newRow("seven days ahead is still soon")
            << "monthly" << QDate(2025, 1, 15) << QDate(2025, 2, 8) << "7 gün sonra yenileniyor (15.02.2025)"
            << true;
        QTest::newRow("30 Nov into December") << "monthly" << QDate(2024, 11, 30) << QDate(2024, 12, 31)
                                              << "30 gün sonra yenileniyor (30.01.2025)" << false;
        QTest::newRow("10 Dec, on 10 Feb: today")
            << "monthly" << QDate(2024, 12, 10) << QDate(2025, 2, 10) << "Bugün yenileniyor" << true;
        // On the start day itself the chip shows the following cycle, 10 Feb to 10 Mar or 28 days,
        // and not a renewal today.
        QTest::newRow("start day itself: one cycle later")
            << "monthly" << QDate(2025, 2, 10) << QDate(2025, 2, 10)
            << "28 gün sonra yenileniyor (10.03.2025)" << false;
        // Before the start date the text says the subscription starts rather than renews, and the
        // soon flag stays off even one day ahead.
        QTest::newRow("starts tomorrow: grey, not soon")
            << "monthly" << QDate(2025, 3, 1) << QDate(2025, 2, 28) << "1 gün sonra başlıyor (01.03.2025)"
            << false;
        // A yearly start on a leap day lands on 28 Feb in a common year: from 1 Mar 2024 to 28 Feb
        // 2025 is 364 days.
        QTest::newRow("yearly from 29 Feb 2024") << "yearly" << QDate(2024, 2, 29) << QDate(2024, 3, 1)
                                                 << "364 gün sonra yenileniyor (28.02.2025)" << false;
    }
    void chip() {
        QFETCH(QString, cycle);
        QFETCH(QDate, start);
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QFETCH(bool, soon);
        const RenewalChip c = renewalChip(sub("s", 10, cycle, start), today);
        QCOMPARE(c.text, text);
        QCOMPARE(c.soon, soon);
        // The highlight is the rule that counts the summary's renewals.
        QCOMPARE(SubscriptionSummaryStats::of({sub("s", 10, cycle, start)}, today).renewingSoon,
                 soon ? 1 : 0);
    }

    // With today 20 Jan and 30 days, the window runs from 20 Jan through 18 Feb, and the expected
    // list is ordered by date.
    void calendar_lists_each_payment_of_the_next_30_days_by_day() {
        const QDate today(2025, 1, 20);
        const QList<SubscriptionModel> subs{
            sub("monthly-31", 10, "monthly", QDate(2024, 10, 31)), // 31 Jan, then 28 Feb (outside)
            sub("starts-today", 20, "monthly", today),             // first payment today
            sub("future", 30, "monthly", QDate(2025, 2, 3)),       // first payment on its start day
            sub("yearly-far", 40, "yearly", QDate(2024, 6, 1)),    // June: outside
            sub("weekly-ish", 5, "monthly", QDate(2024, 12, 20)),  // today and 20 Feb (outside)
            sub("later", 50, "monthly", QDate(2025, 3, 25)),       // after the window
        };
        const QList<RenewalEntry> r = renewalsWithin(subs, today, 30);
        QStringList got;
        // Flattening each entry to "MM-dd id" makes the comparison check both the date and which
        // subscription pays.
        for (const RenewalEntry& e : r) got << e.date.toString("MM-dd") + " " + e.subscription.id;
        // starts-today and future appear on their own start days, although the chip for a start
        // day points one cycle ahead, so the calendar counts the first payment itself.
        QCOMPARE(got,
                 (QStringList{"01-20 starts-today", "01-20 weekly-ish", "01-31 monthly-31", "02-03 future"}));
        // The window's last day (today + 29) is in, today + 30 is not.
        QCOMPARE(renewalsWithin({sub("edge", 1, "monthly", QDate(2024, 12, 18))}, today, 30).size(),
                 1); // 18 Feb
        QCOMPARE(renewalsWithin({sub("edge", 1, "monthly", QDate(2024, 12, 19))}, today, 30).size(),
                 0); // 19 Feb
        // A zero-day window holds no dates, so even today's payments drop out.
        QVERIFY(renewalsWithin(subs, today, 0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRenewalCalendar)
#include "tst_renewal_calendar.moc"
