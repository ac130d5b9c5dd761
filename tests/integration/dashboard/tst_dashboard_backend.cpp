// The overview of one person's program, while the same owner on another machine adds,
// changes and deletes an expense: the key figures, the category chart and the latest
// movements follow each change on the screen that is already there.
#include "../records/records_fixture.h"

#include "app_state.h"
#include "core/config/app_theme.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/dashboard/presentation/widgets/dashboard_charts_card.h"
#include "features/dashboard/presentation/widgets/dashboard_kpi_cards.h"
#include "features/dashboard/presentation/widgets/dashboard_operations_section.h"

#include <QApplication>
#include <QPieSeries>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace records_test;

namespace {

// Upper bound in milliseconds for every poll against the backend; each poll returns as soon as its
// condition holds, so this only limits how long a failing case waits.
constexpr int kBackendWait = 15000;

// Reads the "rowTitle" property of each movement row in on-screen order, so a whole list can be
// compared with the expected descriptions in one step; a row without the property gives an empty
// string.
QStringList rowTitles(const QList<QWidget*>& rows) {
    QStringList out;
    for (QWidget* w : rows) out << w->property("rowTitle").toString();
    return out;
}

} // namespace

// The cases share one signed-in AppState and one screen, both built in initTestCase, and the
// expense case starts from the figures checked there: balance 10.000,00, no burn, an empty chart
// and no movement rows.
class TstDashboardBackend : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<AppState> state; // the program showing the overview
    std::unique_ptr<DashboardScreen> screen;
    std::unique_ptr<Actor> other; // the same owner on another machine
    // Seeded once and signed into by both the program and the second client, so both act for the
    // same account and studio.
    QString email = uniqueEmail("dashboard-owner");

    // The card is fetched through the screen on every call and never cached, so a later call can
    // show that the same widget is still in place after a redraw.
    KpiCard* balance() const { return screen->kpiCards()->balanceCard(); }
    KpiCard* burn() const { return screen->kpiCards()->burnCard(); }
    // Polls until the card's text matches exactly, including the currency prefix, the dot for
    // thousands and the comma for decimals; gives false after kBackendWait.
    bool shows(KpiCard* card, const QString& value) const {
        return QTest::qWaitFor([&] { return card->value() == value; }, kBackendWait);
    }

private slots:
    // The order matters: the environment loads before seeding, the session gets its client only
    // after sign-in succeeds, and the starting balance is written once a current workspace exists.
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        AppTheme::apply(*qApp);
        QVERIFY(!seedUser(email, kPassword, {{"studio_name", "Canlı Stüdyo"}, {"currency_code", "USD"}})
                     .isEmpty());

        AppState::Options o;
        // Preferences go to an ini file in the temporary folder, so the run neither reads nor
        // leaves behind the machine's own settings.
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, o);
        state->env.setForTesting({});
        auto client = newClient();
        wait(client->auth().signInWithPassword(email, kPassword));
        QVERIFY(client->auth().currentUser());
        state->session.setClient(client);
        QVERIFY(QTest::qWaitFor([&] { return state->workspace.currentWorkspace.peek().has_value(); },
                                kBackendWait));
        QVERIFY(wait(state->treasuryActions.updateStartingBalance(10000)));

        auto& s = *state;
        screen = std::make_unique<DashboardScreen>(DashboardScreen::Inputs{
            s.finance, s.dashboard, s.workspace.currentWorkspace, s.projects.projects.list,
            s.subscriptions.rawSubscriptions.list, s.navigationIndex});
        // The window gets a fixed size, and the wait for the Cards face comes before any card is
        // read, since balance() and burn() both read from the card widgets.
        screen->resize(1280, 900);
        screen->show();
        QVERIFY(QTest::qWaitFor([&] { return screen->kpiFace() == DashboardScreen::KpiFace::Cards; },
                                kBackendWait));
        // The starting balance of 10000 set above is expected to show as "USD 10.000,00".
        QVERIFY(shows(balance(), "USD 10.000,00"));
        // Read once without polling, because it is checked only after the balance has already
        // appeared.
        QCOMPARE(burn()->value(), QStringLiteral("USD 0,00 / ay"));
        QVERIFY(screen->charts()->expenses()->isEmptyShown());
        QVERIFY(screen->operations()->movementRows().isEmpty());

        // The second client signs in only after the screen shows the starting figures, so every
        // later change on screen comes from it.
        other = std::make_unique<Actor>();
        QVERIFY(other->signIn(email));
    }

    // Traced figures: a 2500 expense takes the balance from 10000 to 7500 and sets this month's
    // burn to 2500; raising it to 4000 gives 6000 and 4000; deleting it brings back 10000 and 0.
    void anotherClientsExpenseMovesTheFigures() {
        KpiCard* balanceCard = balance();
        ExpenseInput input;
        input.amount = 2500;
        input.category = "software";
        // Dated today, so the expense falls in the current month and counts toward the burn
        // figure.
        input.date = QDateTime(QDate::currentDate(), QTime(9, 0));
        input.description = "Derleme sunucusu";
        input.paymentMethod = "Credit Card";
        // On failure the second client's status error is printed with the check.
        QVERIFY2(wait(other->expenseActions.createExpense(input)),
                 qPrintable(other->expenseActions.status.get().error));

        // Added: the balance, this month's burn, the chart and the movements follow.
        QVERIFY(shows(balance(), "USD 7.500,00"));
        QVERIFY(shows(burn(), "USD 2.500,00 / ay"));
        QCOMPARE(balance(), balanceCard); // the same screen, redrawn in place
        QVERIFY(!screen->charts()->expenses()->isEmptyShown());
        // One expense in one category gives exactly one slice.
        QCOMPARE(screen->charts()->expenses()->series()->count(), 1);
        QCOMPARE(rowTitles(screen->operations()->movementRows()), QStringList{"Derleme sunucusu"});
        // Expenses are listed with the minus sign before the currency code.
        QCOMPARE(screen->operations()->movementRows().first()->property("rowAmount").toString(),
                 QStringLiteral("-USD 2.500,00"));

        // Changed on the other machine.
        QVERIFY(waitList(other->expenses.rawExpenses.list, [](const auto& l) { return l.size() == 1; }));
        const ExpenseModel stored = other->expenses.rawExpenses.list.peek().value()->first();
        // Only the amount changes; description and category stay, so the row title stays the same
        // and the balance moves from 7500 to 10000 − 4000 = 6000.
        input.amount = 4000;
        QVERIFY(wait(other->expenseActions.updateExpense(stored, input)));
        QVERIFY(shows(balance(), "USD 6.000,00"));
        QVERIFY(shows(burn(), "USD 4.000,00 / ay"));
        QCOMPARE(screen->operations()->movementRows().first()->property("rowAmount").toString(),
                 QStringLiteral("-USD 4.000,00"));

        // Deleted: back to where the studio started.
        QVERIFY(waitList(other->expenses.rawExpenses.list,
                         [](const auto& l) { return l.size() == 1 && l.first().amount == 4000; }));
        QVERIFY(wait(
            other->expenseActions.deleteExpense(other->expenses.rawExpenses.list.peek().value()->first())));
        QVERIFY(shows(balance(), "USD 10.000,00"));
        QVERIFY(shows(burn(), "USD 0,00 / ay"));
        // Rows are polled on their own, because they can empty later than the figures change.
        QVERIFY(
            QTest::qWaitFor([&] { return screen->operations()->movementRows().isEmpty(); }, kBackendWait));
        QVERIFY(screen->charts()->expenses()->isEmptyShown());
        QCOMPARE(balance(), balanceCard);
    }

    // The screen was built from members of state, so it is destroyed first; the second client and
    // then the state follow.
    void cleanupTestCase() {
        screen.reset();
        other.reset();
        state.reset();
    }
};

QTEST_MAIN(TstDashboardBackend)
#include "tst_dashboard_backend.moc"
