/*
 * Exercises the studio treasury card, the reserve dialog and the per-project finance dialog
 * against a DashboardFixture whose expense, subscription, revenue and project streams the tests
 * set directly. Each widget is built over the fixture's finance, current and treasury values and
 * is checked right after a stream changes, so the expected texts show that the widgets recompute
 * on each set without an explicit refresh. Reserve saves land in the fixture's stored list, and
 * storeSucceeds decides whether a save reports success. Every record is dated kToday so
 * month-based figures stay fixed.
 */
#include "dashboard_fixture.h"

#include "core/config/app_colors.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/spinner_button.h"
#include "features/finance/presentation/widgets/project_finance_dialog.h"
#include "features/finance/presentation/widgets/treasury_card.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace nv;
using namespace nv_test;

namespace {
// Fixed date passed to every fixture and record, so burn and runway figures do not depend on the
// clock.
const QDate kToday(2025, 6, 15);
}

class TstFinanceWidgets : public QObject {
    Q_OBJECT

private slots:
    void treasuryTexts() {
        DashboardFixture f(kToday, 12000);
        // Starting capital is 12 000, with one 1 000 expense today and a 1 200 yearly
        // subscription, which the tools line shows as 1 200 / 12 = 100 per month.
        f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 1000, kToday)}));
        f.subscriptions.set(
            Async<QList<SubscriptionModel>>::data({subscription("s1", 1200, kToday, {}, "yearly")}));
        StudioTreasuryCard card(f.finance, f.current, f.treasury);
        QCOMPARE(card.face(), StudioTreasuryCard::Face::Data);
        // Balance 11 000, burn 1 100: 10,0 months → caution.
        QCOMPARE(card.pillText(), QStringLiteral("Orta Düzey Finansal Pist"));
        // The alpha byte is masked off so only the RGB part of the colour is compared.
        QCOMPARE(card.pillColor().rgb() & 0xFFFFFF, QRgb(0xD97706));
        QCOMPARE(card.runwayText(), QStringLiteral("10,0 ay"));
        QCOMPARE(card.runwayColor().rgb() & 0xFFFFFF, QRgb(0xD97706));
        QVERIFY(card.descriptionText().startsWith(u"6-12 aylık pist süresi."));
        QCOMPARE(card.balanceText(), QStringLiteral("USD 11.000,00"));
        QCOMPARE(card.startingText(), QStringLiteral("Başlangıç sermayesi: USD 12.000,00"));
        QCOMPARE(card.burnText(), QStringLiteral("USD 1.100,00/ay"));
        QCOMPARE(card.toolsText(), QStringLiteral("Araçlar: USD 100,00/ay"));
        QVERIFY(!card.editButton()->isHidden());

        // Live: the balance runs out.
        f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 13000, kToday)}));
        QCOMPARE(card.pillText(), QStringLiteral("Kritik Finansal Risk"));
        QCOMPARE(card.runwayText(), QStringLiteral("0,0 ay (Tükendi)"));
    }

    void treasuryRoles_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("edits");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("partner") << "partner" << true;
        QTest::newRow("member") << "member" << false;
        // Role matching is case-sensitive: only the exact lowercase owner and partner texts show
        // the edit button.
        QTest::newRow("Owner (exact text)") << "Owner" << false;
    }
    void treasuryRoles() {
        QFETCH(QString, role);
        QFETCH(bool, edits);
        DashboardFixture f(kToday, 0, role);
        StudioTreasuryCard card(f.finance, f.current, f.treasury);
        QCOMPARE(!card.editButton()->isHidden(), edits);
    }

    void treasuryLoadingAndError() {
        DashboardFixture f(kToday);
        StudioTreasuryCard card(f.finance, f.current, f.treasury);
        // One stream in loading state is enough to switch the whole card to its loading face; an
        // error on that stream switches it to the error face, whose text carries the message after
        // a fixed prefix.
        f.revenues.set(Async<QList<RevenueModel>>::loading());
        QCOMPARE(card.face(), StudioTreasuryCard::Face::Loading);
        f.revenues.set(Async<QList<RevenueModel>>::error("stream closed"));
        QCOMPARE(card.face(), StudioTreasuryCard::Face::Error);
        QCOMPARE(card.errorText(), QStringLiteral("Finans Motoru Hatası: stream closed"));
    }

    void reserveAmount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        // Blank or separator-only text parses to 0, and both comma and point act as the decimal
        // separator.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank") << "   " << 0.0;
        QTest::newRow("comma") << "12,5" << 12.5;
        QTest::newRow("point") << "2500.00" << 2500.0;
        QTest::newRow("separator only") << "," << 0.0;
    }
    void reserveAmount() {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QCOMPARE(reserveAmountOf(text), amount);
    }

    void reserveDialogPrefill() {
        // A zero starting capital prefills nothing; a non-zero one is written with a point and two
        // decimals, not in the display format used on the card.
        DashboardFixture zero(kToday, 0);
        std::unique_ptr<FormDialog> empty(makeReserveDialog(*zero.current.get(), zero.treasury, nullptr));
        QCOMPARE(empty->findChild<MoneyField*>("reserveAmount")->text(), QString());
        DashboardFixture some(kToday, 1500);
        std::unique_ptr<FormDialog> d(makeReserveDialog(*some.current.get(), some.treasury, nullptr));
        auto* field = d->findChild<MoneyField*>("reserveAmount");
        QCOMPARE(field->text(), QStringLiteral("1500.00"));
        QCOMPARE(field->currency(), QStringLiteral("USD"));
        QCOMPARE(d->primaryButton()->text(), QStringLiteral("Rezervi Kaydet"));
        QCOMPARE(d->cancelButton()->text(), QStringLiteral("Vazgeç"));
        // A third decimal or a second separator is dropped while typing.
        field->clear();
        // The comma typed by the user is kept as typed rather than turned into a point.
        QTest::keyClicks(field, "12,345");
        QCOMPARE(field->text(), QStringLiteral("12,34"));
    }

    void reserveDialogSaves() {
        DashboardFixture f(kToday, 0, "partner");
        StudioTreasuryCard card(f.finance, f.current, f.treasury);
        card.show();
        // The card must be shown before opening the dialog; QVERIFY guards against a null return
        // before the field lookup.
        FormDialog* d = card.openReserveDialog();
        QVERIFY(d);
        auto* field = d->findChild<MoneyField*>("reserveAmount");
        QTest::keyClicks(field, "2500");
        // The dialog may delete itself once it closes, so a QPointer is used to test it afterwards
        // instead of the raw pointer.
        QPointer<FormDialog> alive(d);
        d->primaryButton()->click();
        // Saving completes asynchronously, so QTRY_* polls until the fixture's stored list holds
        // the value.
        QTRY_COMPARE(f.stored, QList<double>{2500.0});
        QTRY_VERIFY(!alive || !alive->isVisible());
        // An empty field stores 0.
        FormDialog* again = card.openReserveDialog();
        again->findChild<MoneyField*>("reserveAmount")->clear();
        again->primaryButton()->click();
        QTRY_COMPARE(f.stored, (QList<double>{2500.0, 0.0}));
    }

    void reserveDialogFailureStaysOpen() {
        DashboardFixture f(kToday, 100);
        // The attempt is still recorded in stored when storeSucceeds is false, which is why its
        // size reaches 1; the dialog then shows a failure text and stays open.
        f.storeSucceeds = false;
        StudioTreasuryCard card(f.finance, f.current, f.treasury);
        card.show();
        FormDialog* d = card.openReserveDialog();
        d->primaryButton()->click();
        QTRY_COMPARE(f.stored.size(), 1);
        QTRY_VERIFY(!d->failure().isEmpty());
        QVERIFY(d->isVisible());
        // Closed by hand because the failed save leaves it open.
        d->close();
    }

    void projectDialogProfitable() {
        DashboardFixture f(kToday);
        // Budget 800, cost 1 000 and revenue 1 500, all on p1: net 500, margin 500 / 1 500 = 33,3
        // %, ROI 500 / 1 000 = 50 % and budget use 1 000 / 800 = 125 % with 200 over. Revenue
        // covers 150 % of cost, yet break-even progress reads 100 %, so the progress is capped.
        f.projects.set(Async<QList<ProjectModel>>::data({project("p1", "Released", 800)}));
        f.expenses.set(Async<QList<ExpenseModel>>::data({expense("e1", 1000, kToday, "p1")}));
        f.revenues.set(Async<QList<RevenueModel>>::data({revenue("r1", 1500, kToday, "p1")}));
        ProjectFinanceDialog d(f.finance, f.current, "p1");
        QVERIFY(!d.isWaiting());
        QCOMPARE(d.textOf("financeTitle"), QStringLiteral("Project p1"));
        QCOMPARE(d.textOf("revenueNote"), QStringLiteral("Kârda"));
        QCOMPARE(d.textOf("netValue"), QStringLiteral("+USD 500,00"));
        QCOMPARE(d.textOf("netNote"), QStringLiteral("%33,3 kâr marjı"));
        QCOMPARE(d.textOf("breakEvenNote"), QStringLiteral("Kâra Geçildi (YG / ROI: %50,0)"));
        QCOMPARE(d.textOf("breakEven"), QStringLiteral("Başa Baş İlerlemesi: %100,0"));
        QCOMPARE(d.textOf("budgetBadge"), QStringLiteral("Bütçe aşımı: USD 200,00"));
        QCOMPARE(d.textOf("budgetUse"), QStringLiteral("Bütçe Kullanımı: %125,0"));
        QCOMPARE(d.textOf("directShare"), QStringLiteral("%100,0"));
    }

    void projectDialogEmptyAndLive() {
        DashboardFixture f(kToday);
        ProjectFinanceDialog d(f.finance, f.current, "p1");
        QVERIFY(d.isWaiting()); // not in the map
        // A project with no figures has zero cost: the direct share reads 100 % and the others 0
        // %, and no cost bar is built.
        f.projects.set(Async<QList<ProjectModel>>::data({project("p1")}));
        QVERIFY(!d.isWaiting());
        QCOMPARE(d.textOf("netValue"), QStringLiteral("+USD 0,00"));
        QCOMPARE(d.textOf("netNote"), QStringLiteral("Başa baş için USD 0,00"));
        QCOMPARE(d.textOf("directShare"), QStringLiteral("%100,0"));
        QCOMPARE(d.textOf("overheadShare"), QStringLiteral("%0,0"));
        QCOMPARE(d.textOf("subscriptionsShare"), QStringLiteral("%0,0"));
        QCOMPARE(d.textOf("breakEven"), QStringLiteral("Başa Baş İlerlemesi: %0,0"));
        QVERIFY(!d.findChild<QWidget*>("costBar"));
        // A loss arrives while the dialog is open.
        f.expenses.set(
            Async<QList<ExpenseModel>>::data({expense("e1", 300, kToday, "p1"), expense("e2", 100, kToday)}));
        // e2 has no project and counts as overhead: 300 + 100 = 400 total cost, so direct is 300 /
        // 400 = 75 % and overhead 25 %; with no revenue, 0 of the 400 is covered.
        QCOMPARE(d.textOf("netValue"), QStringLiteral("-USD 400,00"));
        QCOMPARE(d.textOf("revenueNote"), QStringLiteral("Zararda"));
        QCOMPARE(d.textOf("netNote"), QStringLiteral("Başa baş için USD 400,00"));
        QCOMPARE(d.textOf("directShare"), QStringLiteral("%75,0"));
        QCOMPARE(d.textOf("overheadShare"), QStringLiteral("%25,0"));
        QCOMPARE(d.textOf("breakEvenNote"),
                 QStringLiteral("USD 400,00 maliyetin USD 0,00 tutarı karşılandı"));
        // The cost bar appears once the project has a non-zero cost.
        QVERIFY(d.findChild<QWidget*>("costBar"));
    }
};

QTEST_MAIN(TstFinanceWidgets)
#include "tst_finance_widgets.moc"
