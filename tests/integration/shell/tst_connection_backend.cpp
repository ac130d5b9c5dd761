// The whole program against the local backend through a relay that can be cut, silenced
// and restored: signing out while the server does not answer, and a start while the
// backend cannot be reached followed by its return.
#include <nv_test/backend_fixture.h>
#include <nv_test/tcp_relay.h>

#include "app_state.h"
#include "auth_gate.h"
#include "core/widgets/shell/connection_notice.h"
#include "core/widgets/shell/main_shell.h"
#include "core/widgets/shell/responsive_scaffold.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include "nortavale_app.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

using namespace nv;
using namespace nv_test;
using Mode = TcpRelay::Mode;

namespace {

// Every account in these tests is created with this password, so the login form and the
// short-lived clients below must type the same value.
const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

// The program on a backend address of the test's choosing, with sessions in a store the
// test can fill before the start.
struct Program {
    // Holds the generated .env and prefs.ini and is deleted with the Program, so every start gets
    // fresh preferences.
    QTemporaryDir dir;
    // Shared with the test, which can seed a session before the start and later check that
    // sign-out removed the session's key; every client built by makeClient writes here.
    std::shared_ptr<backend::MemorySessionStore> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<NortaValeApp> app;

    // `storeFolder`: where the account's local store lives ("-": in memory).
    Program(const QUrl& backendUrl, std::shared_ptr<backend::MemorySessionStore> sessions,
            const QString& storeFolder = QStringLiteral("-"))
        : store(std::move(sessions)) {
        // The .env names backendUrl, which is the relay's address in these tests, so changing the
        // relay's mode cuts off only this program while the anon key stays the real one.
        QFile env(dir.filePath(".env"));
        env.open(QIODevice::WriteOnly);
        env.write(("SUPABASE_URL=" + backendUrl.toString() +
                   "\nSUPABASE_ANON_KEY=" + nv_test::env("SUPABASE_ANON_KEY") + "\n")
                      .toUtf8());
        env.close();
        AppState::Options o;
        o.startup.envPath = env.fileName();
        // The factory captures this, so the Program must outlive every client AppState builds;
        // each client gets the test's session store instead of one of its own.
        o.startup.makeClient = [this](const QUrl& url, const QString& key) {
            backend::ClientOptions co;
            co.sessionStore = store;
            return std::make_shared<backend::SupabaseClient>(url, key, co);
        };
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        o.store.folder = storeFolder;
        state = std::make_unique<AppState>(std::nullopt, o);
        state->env.setForTesting({});
        app = std::make_unique<NortaValeApp>(*state);
        app->window()->resize(1280, 820);
        app->show();
    }
    // The app is reset before the state it was built on, and both go before the temporary folder,
    // which is declared first and destroyed last.
    ~Program() {
        app.reset();
        state.reset();
    }
    QWidget* window() const { return app->window(); }
    // Null until the AuthGate has created the login screen; tests poll it rather than read it
    // once.
    LoginScreen* login() const { return window()->findChild<LoginScreen*>(); }
    MainShell* shell() const { return window()->findChild<MainShell*>(); }
    // False while no AuthGate exists yet, so polling it during startup is harmless.
    bool showsShell() const {
        auto* gate = window()->findChild<AuthGate*>();
        return gate && gate->showsShell();
    }
    bool showsLogin() const {
        auto* gate = window()->findChild<AuthGate*>();
        // A LoginScreen can exist as a child while the shell is showing, so this also requires it
        // to be the gate's current page.
        return gate && !gate->showsShell() && login() && gate->currentWidget() == login();
    }
    QString currentStudio() const {
        const auto w = state->workspace.currentWorkspace.peek();
        // An empty string means no studio is current, as after sign-out or before any studio list
        // has arrived.
        return w ? w->studioName : QString();
    }
    bool noticeShown() const {
        MainShell* s = shell();
        // isVisibleTo(window()) is true only when the notice and all its parents up to the window
        // are shown, not merely the notice widget itself.
        return s && s->connectionNotice() && s->connectionNotice()->isVisibleTo(window());
    }
    QString switcherText() const {
        auto* sw = window()->findChild<StudioSwitcherWidget*>();
        return sw ? sw->studioNameText() : QString();
    }
};

// Sorting makes the comparison independent of order: server rows {"b","a"} and a program list
// {"a","b"} both give ["a","b"].
QStringList sortedIds(const QList<QJsonObject>& rows) {
    QStringList out;
    for (const auto& r : rows) out.append(r.value("id").toString());
    out.sort();
    return out;
}

template <typename Model>
QStringList sortedIds(const state::AsyncValue<QList<Model>>& list) {
    QStringList out;
    // When the AsyncValue holds no data, value() is null and the result is empty, so size() stays
    // 0 while loading and tests poll until it reaches the expected count.
    if (const auto* rows = list.value())
        for (const Model& m : *rows) out.append(m.id);
    out.sort();
    return out;
}

// An account with two studios, "<prefix> One" first and "<prefix> Two" second.
QString accountWithTwoStudios(const QString& prefix) {
    // A fresh address per run keeps leftover accounts on the local backend from changing the
    // counts.
    const QString email = uniqueEmail("connection");
    auto client = newClient();
    AuthRepository repo(client);
    // Sign-up creates the first studio, "<prefix> One"; the second is inserted only afterwards by
    // the same signed-in client, so "One" is the older of the two.
    wait(repo.signUp("USD", "Ada Test", email, false, kPassword, prefix + " One"));
    const QString userId = client->auth().currentUser()->id;
    wait(client->from("workspaces")
             .insert(
                 QJsonObject{{"user_id", userId}, {"studio_name", prefix + " Two"}, {"currency_code", "EUR"}})
             .select()
             .single());
    return email;
}

} // namespace

class TstConnectionBackend : public QObject {
    Q_OBJECT
    QUrl server;

private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        // The real backend's address; each test puts its own relay in front of it, while clients
        // from newClient keep talking to it directly.
        server = QUrl(nv_test::env("SUPABASE_URL"));
    }

    void sign_out_is_immediate_and_the_next_sign_in_starts_with_the_first_studio() {
        const QString email = accountWithTwoStudios("Relay Sign-out");
        auto relay = TcpRelay::inFrontOf(server);
        // The program gets the relay's URL, so Silent and Refuse affect only the program and not
        // the helper clients. The store starts empty, so the program opens on the login screen.
        Program program(relay->urlFor(server), std::make_shared<backend::MemorySessionStore>());
        QTRY_VERIFY_WITH_TIMEOUT(program.login(), 15000);

        auto signIn = [&] {
            program.login()->findChild<QLineEdit*>("emailEdit")->setText(email);
            program.login()->findChild<QLineEdit*>("passwordEdit")->setText(kPassword);
            program.login()->findChild<QPushButton*>("submitButton")->click();
        };
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(program.currentStudio(), QString("Relay Sign-out One"), 15000);
        const auto studios = program.state->workspace.userWorkspaces.peek().value();
        QVERIFY(studios && studios->size() == 2);
        // Choosing the second studio first means that getting "One" after the next sign-in proves
        // the selection was cleared, not kept.
        program.state->workspace.selectWorkspace(studios->at(1).id);
        QCOMPARE(program.currentStudio(), QString("Relay Sign-out Two"));

        // The server stops answering; "Çıkış Yap" still shows the login screen at once.
        relay->setMode(Mode::Silent);
        auto* signOut = program.shell()->scaffold()->sidebar()->signOutItem();
        QElapsedTimer clock;
        clock.start();
        signOut->click();
        signOut->click(); // a second click finds nobody signed in
        // The 100 ms bound allows no network round trip: the login screen must come from local
        // state alone.
        QTRY_VERIFY_WITH_TIMEOUT(program.showsLogin(), 100);
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!program.state->session.client.peek()->auth().currentSession());
        // The stored session is gone too, so a restart would not sign the account back in.
        QVERIFY(!program.store->values.contains(program.state->session.client.peek()->auth().storageKey()));
        // The cleared selection is why the next sign-in falls back to the first studio.
        QCOMPARE(program.state->workspace.selectedWorkspaceId.peek(), std::nullopt);

        // Back online, the same account signs in again and starts with its first studio.
        relay->setMode(Mode::Forward);
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(program.currentStudio(), QString("Relay Sign-out One"), 15000);
    }

    void start_while_the_backend_is_away_then_load_when_it_returns() {
        const QString email = accountWithTwoStudios("Relay Return");
        auto relay = TcpRelay::inFrontOf(server);
        const QUrl address = relay->urlFor(server);

        // A session from an earlier run, stored under the relay's address.
        auto sessions = std::make_shared<backend::MemorySessionStore>();
        {
            backend::ClientOptions co;
            co.sessionStore = sessions;
            // Keeps this short-lived client from refreshing the token in the background, so the
            // store keeps the session this sign-in produced.
            co.auth.autoRefreshToken = false;
            backend::SupabaseClient earlier(address, nv_test::env("SUPABASE_ANON_KEY"), co);
            // The session stays in sessions after earlier is destroyed at the closing brace, ready
            // for the program to find at its start.
            QVERIFY(wait(earlier.auth().signInWithPassword(email, kPassword)).session);
        }

        // Refuse makes connections fail outright, so the program starts with the backend
        // unreachable from the first request.
        relay->setMode(Mode::Refuse);
        Program program(address, sessions);
        // The stored session alone is enough for the shell to appear; no studio can be loaded, so
        // currentStudio stays empty below.
        QTRY_VERIFY_WITH_TIMEOUT(program.showsShell(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(program.noticeShown(), 10000);
        QCOMPARE(program.shell()->findChild<QLabel*>("connectionNoticeText")->text(),
                 ConnectionNotice::kText);
        QCOMPARE(program.currentStudio(), QString());
        // Still away a while later: the notice stays and the program keeps trying.
        QTest::qWait(2500);
        QVERIFY(program.noticeShown());
        QVERIFY(!program.state->connection.reachable.peek());

        relay->setMode(Mode::Forward);
        QElapsedTimer clock;
        clock.start();
        // Once forwarding resumes, the program's own retrying must load the studios within 8 s,
        // with no action from the test.
        QTRY_COMPARE_WITH_TIMEOUT(program.currentStudio(), QString("Relay Return One"), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(program.switcherText(), QString("Relay Return One"), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!program.noticeShown(), 2000);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // The invitation list also catches up, not only the studios.
        QTRY_VERIFY_WITH_TIMEOUT(program.state->workspace.myPendingInvitations.peek().hasData(), 5000);

        // Cut again: what is shown stays, the notice comes back, and goes once it returns.
        relay->setMode(Mode::Refuse);
        // A request is needed for the program to discover the cut, since nothing else in the test
        // makes one.
        program.state->workspace.refreshUserWorkspaces();
        QTRY_VERIFY_WITH_TIMEOUT(program.noticeShown(), 10000);
        // A failed refresh keeps the studio already loaded instead of clearing it.
        QCOMPARE(program.currentStudio(), QString("Relay Return One"));
        QCOMPARE(program.switcherText(), QString("Relay Return One"));
        relay->setMode(Mode::Forward);
        QTRY_VERIFY_WITH_TIMEOUT(!program.noticeShown(), 8000);
        QCOMPARE(program.currentStudio(), QString("Relay Return One"));
    }

    // Fill, quit, start with the backend away: the last studio and its lists come from the
    // local store; writes are refused with a reason; once the backend returns, the lists
    // catch up with what another member changed meanwhile and equal the server's rows.
    void start_offline_from_the_local_store_then_catch_up() {
        const QString email = accountWithTwoStudios("Store");
        auto relay = TcpRelay::inFrontOf(server);
        const QUrl address = relay->urlFor(server);
        // Outlives both Programs, so the second start reads what the first wrote when it quit.
        QTemporaryDir stores;

        auto sessions = std::make_shared<backend::MemorySessionStore>();
        // Goes straight to the server and stays reachable whatever mode the relay is in.
        auto other = newClient(); // another member's program, straight to the server
        QVERIFY(wait(other->auth().signInWithPassword(email, kPassword)).session);
        {
            backend::ClientOptions co;
            co.sessionStore = sessions;
            co.auth.autoRefreshToken = false;
            backend::SupabaseClient earlier(address, nv_test::env("SUPABASE_ANON_KEY"), co);
            QVERIFY(wait(earlier.auth().signInWithPassword(email, kPassword)).session);
        }
        QString studioTwo;
        {
            Program first(address, sessions, stores.path());
            // program_studios is -1 until the list has data, so this waits for the real count of
            // 2.
            QTRY_VERIFY_WITH_TIMEOUT(program_studios(first) == 2, 15000);
            studioTwo = first.state->workspace.userWorkspaces.peek().value()->at(1).id;
            // The three expenses are added by the other client, so the program learns of them only
            // by loading studio two.
            for (int i = 0; i < 3; ++i)
                wait(other->from("expenses")
                         .insert(QJsonObject{{"workspace_id", studioTwo},
                                             {"amount", 100 + i},
                                             {"category", "software"},
                                             {"description", QString("Lisans %1").arg(i)},
                                             {"date", "2026-12-0" + QString::number(i + 1)}})
                         .execute());
            first.state->workspace.selectWorkspace(studioTwo);
            QTRY_COMPARE_WITH_TIMEOUT(sortedIds(first.state->expenses.rawExpenses.list.peek()).size(), 3,
                                      15000);
            // Every list the figures read has arrived (and is kept at quitting).
            QTRY_VERIFY_WITH_TIMEOUT(first.state->finance.studioMetrics.peek().hasData(), 15000);
            // A set lastSynced means the local store has recorded a sync; the second start shows
            // it in its notice.
            QTRY_VERIFY_WITH_TIMEOUT(first.state->localStore.lastSynced.peek().has_value(), 5000);
        } // quitting writes what the lists hold

        relay->setMode(Mode::Refuse);
        QElapsedTimer clock;
        clock.start();
        // Same session store and store folder as the first program, with the backend now refused.
        Program offline(address, sessions, stores.path());
        QTRY_COMPARE_WITH_TIMEOUT(offline.currentStudio(), QString("Store Two"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sortedIds(offline.state->expenses.rawExpenses.list.peek()).size(), 3, 5000);
        // The 5 s bound means the studio and its expenses come from the local store, not from
        // waiting out failed requests.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(offline.state->finance.studioMetrics.peek().hasData(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(offline.noticeShown(), 10000);
        const QString notice = offline.shell()->findChild<QLabel*>("connectionNoticeText")->text();
        // Only the fixed prefix is checked; the text that follows it is not compared.
        QVERIFY2(notice.startsWith(QStringLiteral("Çevrimdışı — son eşitleme ")), qPrintable(notice));
        // A write is refused at once, with the reason.
        ExpenseInput input;
        input.amount = 5;
        input.category = QStringLiteral("software");
        input.date = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
        input.description = QStringLiteral("Çevrimdışı");
        // The create call resolves to false at once, and the status carries kOfflineRefusal as its
        // error.
        QVERIFY(!wait(offline.state->expenseActions.createExpense(input, std::nullopt)));
        QCOMPARE(offline.state->expenseActions.status.peek().error, state::ActionController::kOfflineRefusal);

        // Meanwhile another member changes one expense, deletes one and adds one.
        const auto rows =
            wait(other->from("expenses").select("id").eq("workspace_id", studioTwo).order("date").execute());
        QCOMPARE(rows.size(), 3);
        wait(other->from("expenses")
                 .update(QJsonObject{{"amount", 999}})
                 .eq("id", rows.at(0).toObject().value("id").toString())
                 .execute());
        wait(other->from("expenses")
                 .remove()
                 .eq("id", rows.at(1).toObject().value("id").toString())
                 .execute());
        wait(other->from("expenses")
                 .insert(QJsonObject{{"workspace_id", studioTwo},
                                     {"amount", 7},
                                     {"category", "software"},
                                     {"description", "Yeni"},
                                     {"date", "2026-12-09"}})
                 .execute());
        // After the changes the server holds 3 rows: row 0 with amount 999, the untouched third
        // row, and the new one.
        const auto server = wait(other->from("expenses").select("*").eq("workspace_id", studioTwo).execute());
        QList<QJsonObject> serverRows;
        for (const auto& v : server) serverRows.append(v.toObject());

        relay->setMode(Mode::Forward);
        // Equal id sets mean the deleted row left the program's list and the new one arrived, not
        // just that new rows were appended.
        QTRY_COMPARE_WITH_TIMEOUT(sortedIds(offline.state->expenses.rawExpenses.list.peek()),
                                  sortedIds(serverRows), 15000);
        // Checks that the update reached the program, which matching ids alone would not show.
        double changed = 0;
        for (const auto& e : *offline.state->expenses.rawExpenses.list.peek().value())
            if (e.id == rows.at(0).toObject().value("id").toString()) changed = e.amount;
        QCOMPARE(changed, 999.0);
        QTRY_VERIFY_WITH_TIMEOUT(!offline.noticeShown(), 8000);
    }

private:
    // Returns -1 rather than 0 when no list has arrived, so "no data yet" never looks like an
    // empty list.
    static int program_studios(const Program& p) {
        const auto* list = p.state->workspace.userWorkspaces.peek().value();
        return list ? int(list->size()) : -1;
    }
};

QTEST_MAIN(TstConnectionBackend)
#include "tst_connection_backend.moc"
