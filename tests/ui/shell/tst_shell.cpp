/*
 * Drives the application's main shell inside a Harness that builds an AppState with no backend,
 * signs a user in by pushing an auth event, and hosts the shell in a shown top-level widget. Tests
 * then set state values or send mouse and key events and read the widgets back. The checks cover
 * the 800-pixel switch between wide and narrow layouts, the user chip and profile dialog,
 * navigation by index, mouse and keyboard, the studio switcher, window size across runs, the
 * invitations banner, project card figures and the connection notice. Gate and heldSave hold a
 * profile save until the test releases it, so the dialog's busy state can be observed.
 */
#include "app_initializer.h"
#include "app_main_shell.h"
#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/widgets/shell/main_shell.h"
#include "core/widgets/shell/responsive_scaffold.h"
#include "core/widgets/spinner_button.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/widgets/profile_dialog.h"
#include "features/finance/presentation/widgets/project_finance_dialog.h"
#include "features/projects/presentation/screens/projects_screen.h"
#include "features/projects/presentation/widgets/project_card.h"
#include "features/workspace/presentation/widgets/pending_invitations_banner.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include "nortavale_app.h"
#include <nv/backend/supabase_client.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

using namespace nv;
using state::AsyncValue;

namespace {

// Holds a save in flight until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Result handed to every save that finishes, held or not.
    bool answer = true;
    // Each name passed to heldSave, in call order; it shows whether and how often the dialog
    // started a save.
    QStringList calls;
    // Once true, heldSave returns at once instead of waiting for released.
    bool opened = false;
    // answer and opened are set before released is emitted, so a suspended heldSave reads the new
    // answer when it resumes, and later saves never suspend.
    void open(bool result) {
        answer = result;
        opened = true;
        emit released();
    }
signals:
    void released();
};

// Records the name before anything else, so a started save shows up in calls even while it is
// held. If the gate is closed it suspends on released; otherwise it finishes with the current
// answer without suspending.
QCoro::Task<bool> heldSave(Gate* gate, QString name) {
    gate->calls << name;
    if (!gate->opened) co_await qCoro(gate, &Gate::released);
    co_return gate->answer;
}

// The user id is fixed; the email key is added only when one is given, so nullopt builds a user
// with no e-mail at all.
backend::User userFrom(const QJsonObject& metadata, const std::optional<QString>& email) {
    QJsonObject raw{{"id", "00000000-0000-4000-8000-00000000beef"}, {"user_metadata", metadata}};
    if (email) raw.insert("email", *email);
    return backend::User::fromJson(raw);
}

// The row has no currency_code; the project figures computed for such a studio come out in USD.
WorkspaceModel studio(const QString& id, const QString& name, const QString& role) {
    return WorkspaceModel::fromMap(QJsonObject{{"id", id}, {"studio_name", name}}, role);
}

// A root state without a backend, a top-level window and the shell in it. The signed-in
// user and the lists are set directly.
struct Harness {
    // Declared first so it is destroyed last, after state, whose settings file lives inside it.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    MainShell* shell = nullptr;

    // The user is signed in before the shell is built, so the shell starts with a user. The host
    // is made active and exposed so that keyboard shortcuts and focus changes reach it.
    explicit Harness(int width = 1280) {
        AppState::Options o;
        // Settings go to an ini file in the temporary directory, so each Harness starts with fresh
        // preferences.
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // std::nullopt builds the state with no backend; lists and sessions are set by the tests.
        state = std::make_unique<AppState>(std::nullopt, o);
        signIn(userFrom(QJsonObject{{"display_name", "Ayşe Örnek"}}, QStringLiteral("ayse@quietpine.games")));
        host = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(host.get());
        col->setContentsMargins(0, 0, 0, 0);
        shell = makeMainShell(*state, host.get());
        col->addWidget(shell);
        host->resize(width, 760);
        host->show();
        QApplication::setActiveWindow(host.get());
        (void)QTest::qWaitForWindowExposed(host.get());
    }
    // Members would be destroyed in reverse order anyway; the resets fix that order explicitly.
    ~Harness() {
        host.reset(); // the shell goes before the state it watches
        state.reset();
    }
    // Builds a session expiring one hour ahead and pushes it as a SignedIn event. Calling it again
    // with a changed user is how tests report an updated profile.
    void signIn(const backend::User& user) {
        backend::Session s;
        s.accessToken = QStringLiteral("token");
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = user;
        state->session.authEvents.set(AuthEvent{backend::AuthChangeEvent::SignedIn, s});
    }
    // processEvents lets the resize reach the shell's layout before the test reads visibility.
    void setWidth(int w) {
        host->resize(w, 760);
        QCoreApplication::processEvents();
    }
    ResponsiveScaffold* scaffold() const { return shell->scaffold(); }
    // Null-safe, and measured against the host, so a widget inside a hidden ancestor counts as not
    // shown.
    bool shown(QWidget* w) const { return w && w->isVisibleTo(host.get()); }
    StudioSwitcherWidget* switcher() const { return shell->findChild<StudioSwitcherWidget*>(); }
    PendingInvitationsBanner* banner() const { return shell->findChild<PendingInvitationsBanner*>(); }
    // Only notices that are not hidden are returned, so hidden ones left in the widget tree are
    // not counted.
    QList<QWidget*> notices() const {
        QList<QWidget*> out;
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) out << w;
        return out;
    }
};

QString noticeText(QWidget* notice) {
    return notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
}

} // namespace

class TstShell : public QObject {
    Q_OBJECT
private slots:
    // The application theme is applied once for all tests; fixed sizes such as the sidebar width
    // are checked under it.
    void initTestCase() { AppTheme::apply(*qApp); }

    // 799 and 800 sit either side of the breakpoint: 800 is the first wide width.
    void layout_follows_the_width_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("360") << 360 << false;
        QTest::newRow("799") << 799 << false;
        QTest::newRow("800") << 800 << true;
        QTest::newRow("1280") << 1280 << true;
    }
    // The harness starts at 1024 and is then resized, so the narrow rows also check the switch
    // away from the wide layout.
    void layout_follows_the_width() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Harness h(1024);
        h.setWidth(width);
        QCOMPARE(h.shell->width(), width);
        ResponsiveScaffold* s = h.scaffold();
        QCOMPARE(s->isWide(), wide);
        // Wide shows sidebar, header, studio switcher, user chip and sign-out; narrow shows the
        // top bar and bottom navigation instead. The body is shown in both.
        QCOMPARE(h.shown(s->sidebar()), wide);
        QCOMPARE(h.shown(s->header()), wide);
        QCOMPARE(h.shown(h.switcher()), wide);
        QCOMPARE(h.shown(h.shell->userChip()), wide);
        QCOMPARE(h.shown(s->sidebar()->signOutItem()), wide);
        QCOMPARE(h.shown(s->topBar()), !wide);
        QCOMPARE(h.shown(s->bottomNavigation()), !wide);
        QCOMPARE(h.shown(s->body()), true);
        if (wide) {
            QCOMPARE(s->sidebar()->width(), DesktopSidebar::kWidth);
            QCOMPARE(s->header()->height(), DesktopHeader::kHeight);
            // Seven destinations, the same seven the narrow bottom navigation lists.
            QCOMPARE(s->sidebar()->items().size(), 7);
        } else {
            // With no destination chosen, index 0 gives the top bar's title.
            QCOMPARE(s->topBar()->findChild<QLabel*>(QStringLiteral("topBarTitle"))->text(),
                     QString("Genel Bakış"));
            QStringList labels;
            for (BottomNavItem* i : s->bottomNavigation()->items()) labels << i->text();
            QCOMPARE(labels, (QStringList{"Genel Bakış", "Projeler", "Harcamalar", "Gelirler", "Abonelikler",
                                          "Ekip", "Stüdyo"}));
        }
    }

    // email uses QString's null state for a user with no e-mail and an empty string for an empty
    // one; both hide the second line.
    void user_chip_name_and_second_line_data() {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QString>("email"); // null: the user has no e-mail
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("initials");
        QTest::newRow("display name") << QJsonObject{{"display_name", "Ayşe Örnek"}} << "ayse@quietpine.games"
                                      << "Ayşe Örnek"
                                      << "ayse@quietpine.games"
                                      << "AÖ";
        // A name equal to the e-mail is not repeated below it, and the avatar takes only that
        // text's first letter.
        QTest::newRow("name equals e-mail")
            << QJsonObject{{"display_name", "ayse@quietpine.games"}} << "ayse@quietpine.games"
            << "ayse@quietpine.games"
            << ""
            << "A";
        // Without metadata the part of the e-mail before '@' becomes the name, and the full
        // address is the second line.
        QTest::newRow("no metadata") << QJsonObject{} << "deniz.kaya@studio.test"
                                     << "deniz.kaya"
                                     << "deniz.kaya@studio.test"
                                     << "D";
        // A display_name that is not a string is ignored and the e-mail is used as the name.
        QTest::newRow("unreadable name: e-mail stands in")
            << QJsonObject{{"display_name", 42}} << "zeynep@studio.test"
            << "zeynep@studio.test"
            << ""
            << "Z";
        // full_name is trimmed before use; two words give two uppercase initials.
        QTest::newRow("no e-mail") << QJsonObject{{"full_name", "  can yılmaz "}} << QString() << "can yılmaz"
                                   << ""
                                   << "CY";
        // The name key is read too; a single word gives one initial.
        QTest::newRow("empty e-mail") << QJsonObject{{"name", "Efe"}} << ""
                                      << "Efe"
                                      << ""
                                      << "E";
    }
    void user_chip_name_and_second_line() {
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, second);
        QFETCH(QString, initials);
        Harness h;
        // isNull tells the missing e-mail apart from the empty one, so only the first reaches
        // userFrom as nullopt.
        h.signIn(userFrom(metadata, email.isNull() ? std::nullopt : std::optional(email)));
        UserChip* chip = h.shell->userChip();
        QVERIFY(h.shown(chip));
        QCOMPARE(chip->findChild<QLabel*>(QStringLiteral("userChipName"))->text(), name);
        QCOMPARE(chip->findChild<QLabel*>(QStringLiteral("userChipAvatar"))->text(), initials);
        auto* emailLabel = chip->findChild<QLabel*>(QStringLiteral("userChipEmail"));
        QCOMPARE(h.shown(emailLabel), !second.isEmpty());
        if (!second.isEmpty()) QCOMPARE(emailLabel->text(), second);
    }

    // Calls userChipInfo with only the first argument ever set, the e-mail; the result holds
    // initials, name and second line in that order.
    void user_chip_without_profile() {
        // No profile at all: the e-mail's first letter, else "U"; the e-mail, else "Kullanıcı".
        QCOMPARE(userChipInfo(std::nullopt, std::nullopt, std::nullopt),
                 (UserChipInfo{"U", QStringLiteral("Kullanıcı"), ""}));
        QCOMPARE(userChipInfo(QString(), std::nullopt, std::nullopt),
                 (UserChipInfo{"U", QStringLiteral("Kullanıcı"), ""}));
        // The initial is uppercased even for a non-ASCII first letter.
        QCOMPARE(userChipInfo(QStringLiteral("ömer@studio.test"), std::nullopt, std::nullopt),
                 (UserChipInfo{"Ö", "ömer@studio.test", ""}));
    }

    // A later SignedIn event replaces the shown name in the same label; a SignedOut event hides
    // the chip.
    void user_chip_follows_the_user() {
        Harness h;
        auto* name = h.shell->userChip()->findChild<QLabel*>(QStringLiteral("userChipName"));
        QCOMPARE(name->text(), QString("Ayşe Örnek"));
        // The backend reports the updated user: the header shows the new name at once.
        h.signIn(
            userFrom(QJsonObject{{"display_name", "Ayşe Yıldız"}}, QStringLiteral("ayse@quietpine.games")));
        QCOMPARE(name->text(), QString("Ayşe Yıldız"));
        h.state->session.authEvents.set(AuthEvent{backend::AuthChangeEvent::SignedOut, std::nullopt});
        QVERIFY(!h.shown(h.shell->userChip()));
    }

    // Setting navigationIndex from code must move both navigations, the header title, the body
    // and, after narrowing, the top bar title.
    void index_set_from_code_highlights_the_destination() {
        Harness h;
        ResponsiveScaffold* s = h.scaffold();
        QVERIFY(s->sidebar()->items().at(0)->isChecked());
        h.state->navigationIndex.set(4); // as the dashboard's subscriptions shortcut does
        // Exactly one entry is checked in each navigation, the one at index 4.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(s->sidebar()->items().at(i)->isChecked(), i == 4);
            QCOMPARE(s->bottomNavigation()->items().at(i)->isChecked(), i == 4);
        }
        QCOMPARE(s->header()->title(), QString("Abonelikler"));
        QCOMPARE(s->body()->property("destinationIndex").toInt(), 4);
        QWidget* shown = s->body();
        // The subscriptions screen may be the body itself or sit inside it; either is accepted.
        QVERIFY(shown->objectName() == u"subscriptionsScreen" ||
                shown->findChild<QWidget*>(QStringLiteral("subscriptionsScreen")));
        h.setWidth(700);
        QCOMPARE(s->topBar()->findChild<QLabel*>(QStringLiteral("topBarTitle"))->text(),
                 QString("Abonelikler"));
    }

    // Choosing by mouse, keyboard shortcut, Enter and the narrow bottom navigation each writes
    // navigationIndex.
    void choosing_a_destination_sets_the_index() {
        Harness h;
        ResponsiveScaffold* s = h.scaffold();
        QWidget* before = s->body();
        QTest::mouseClick(s->sidebar()->items().at(2), Qt::LeftButton);
        QCOMPARE(h.state->navigationIndex.peek(), 2);
        QVERIFY(s->sidebar()->items().at(2)->isChecked());
        QVERIFY(!s->sidebar()->items().at(0)->isChecked());
        QVERIFY(s->body() != before); // a fresh screen per change
        QCOMPARE(s->header()->title(), QString("Harcamalar"));

        // Keyboard: Ctrl+1 … Ctrl+7.
        QVERIFY(QTest::qWaitForWindowActive(h.host.get()));
        // Ctrl plus a digit selects index digit minus one: Ctrl+7 gives 6 and Ctrl+2 gives 1.
        QTest::keyClick(h.host.get(), Qt::Key_7, Qt::ControlModifier);
        QCOMPARE(h.state->navigationIndex.peek(), 6);
        QTest::keyClick(h.host.get(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(h.state->navigationIndex.peek(), 1);
        // A focused entry is chosen with Enter.
        s->sidebar()->items().at(3)->setFocus(Qt::TabFocusReason);
        // Return on the focused sidebar entry chooses it, as a click would.
        QTest::keyClick(s->sidebar()->items().at(3), Qt::Key_Return);
        QCOMPARE(h.state->navigationIndex.peek(), 3);

        // The narrow layout's bottom navigation.
        h.setWidth(600);
        QTest::mouseClick(s->bottomNavigation()->items().at(5), Qt::LeftButton);
        QCOMPARE(h.state->navigationIndex.peek(), 5);
        QVERIFY(s->bottomNavigation()->items().at(5)->isChecked());
        QCOMPARE(s->topBar()->findChild<QLabel*>(QStringLiteral("topBarTitle"))->text(), QString("Ekip"));
    }

    // The name is trimmed before its length is checked, so blanks count as empty and one letter
    // inside spaces is still too short.
    void profile_dialog_validation_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Lütfen bir görünen ad girin";
        QTest::newRow("blank") << "    "
                               << "Lütfen bir görünen ad girin";
        QTest::newRow("one letter") << "A"
                                    << "Ad en az 2 karakter olmalıdır";
        QTest::newRow("one letter in spaces") << "  B  "
                                              << "Ad en az 2 karakter olmalıdır";
    }
    // The dialog is built on its own, with no Harness. A rejected name must show the message, flag
    // the field through its "error" property and never call the save function, which the empty
    // calls list proves.
    void profile_dialog_validation() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Gate gate;
        QWidget host;
        ProfileDialog dialog(
            QStringLiteral("Ayşe"), [&gate](QString n) { return heldSave(&gate, n); }, &host);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("displayNameEdit"));
        edit->setText(typed);
        dialog.findChild<QPushButton*>(QStringLiteral("profileSave"))->click();
        QCOMPARE(dialog.errorText(), message);
        QVERIFY(edit->property("error").toBool());
        QVERIFY(gate.calls.isEmpty());
        QVERIFY(dialog.isVisible());
        // Typing again clears the message.
        QTest::keyClicks(edit, "x");
        QCOMPARE(dialog.errorText(), QString());
    }

    // Checks that a save sends the trimmed name once, holds the dialog busy until the save ends,
    // then closes it and shows one success notice.
    void profile_dialog_saves_the_trimmed_name() {
        Harness h;
        Gate gate;
        auto* dialog = new ProfileDialog(
            QStringLiteral("Ayşe Örnek"), [&gate](QString n) { return heldSave(&gate, n); }, h.host.get());
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("displayNameEdit"));
        QCOMPARE(edit->placeholderText(), QString("Örn. Ayşe Örnek"));
        edit->setText(QStringLiteral("   Ayşe Yıldız  "));
        // Enter in the field saves (the save button is the default one).
        QTest::keyClick(edit, Qt::Key_Return);
        // Surrounding spaces are removed before the save function is called.
        QCOMPARE(gate.calls, QStringList{"Ayşe Yıldız"});
        auto* save = dialog->findChild<SpinnerButton*>(QStringLiteral("profileSave"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("profileCancel"));
        // While Gate holds the save, both buttons are disabled and the save button shows its busy
        // state.
        QVERIFY(dialog->busy());
        QVERIFY(save->isBusy() && !save->isEnabled());
        QVERIFY(!cancel->isEnabled());
        save->click(); // a second press while saving sends nothing
        QCOMPARE(gate.calls.size(), 1);
        // No notice is shown before the save returns.
        QVERIFY(h.notices().isEmpty());

        gate.open(true);
        // The held save resumes after open returns, so the test polls until the dialog has closed.
        QTRY_VERIFY(!dialog->isVisible());
        const auto notices = h.notices();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(noticeText(notices[0]), QString("Görünen adınız başarıyla güncellendi!"));
        QCOMPARE(notices[0]->property("noticeKind").toString(), QString("success"));
    }

    // The gate is opened with a false answer in advance, so heldSave returns false without
    // suspending.
    void profile_dialog_failure_keeps_it_open() {
        Harness h;
        Gate gate;
        ProfileDialog dialog(
            QStringLiteral("Ayşe"), [&gate](QString n) { return heldSave(&gate, n); }, h.host.get());
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("displayNameEdit"))
            ->setText(QStringLiteral("Ayşe Yıldız"));
        gate.opened = true;
        gate.answer = false;
        // save is called directly instead of through the button.
        dialog.save();
        // The result still arrives after save returns, so the test polls for busy to end; the
        // dialog then stays open with the error and both buttons enabled.
        QTRY_VERIFY(!dialog.busy());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.errorText(), QString("Profil güncellenemedi. Lütfen tekrar deneyin."));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("profileCancel"))->isEnabled());
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("profileSave"))->isEnabled());
        QVERIFY(h.notices().isEmpty());
    }

    // With WA_DeleteOnClose, Escape closes and deletes the dialog while its save is still held;
    // releasing the gate afterwards must not produce a notice.
    void profile_dialog_closed_while_saving_shows_nothing() {
        Harness h;
        Gate gate;
        auto* dialog = new ProfileDialog(
            QStringLiteral("Ayşe"), [&gate](QString n) { return heldSave(&gate, n); }, h.host.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->save();
        QCOMPARE(gate.calls.size(), 1);
        QTest::keyClick(dialog, Qt::Key_Escape);
        gate.open(true);
        // processEvents and the short wait give the deferred delete and the resumed save time to
        // run before notices are counted.
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY(h.notices().isEmpty());
    }

    // Enter on the focused chip opens the profile dialog under the host, prefilled with the
    // signed-in name.
    void profile_dialog_from_the_chip() {
        Harness h;
        QVERIFY(QTest::qWaitForWindowActive(h.host.get()));
        UserChip* chip = h.shell->userChip();
        chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chip, Qt::Key_Return);
        auto* dialog = h.host->findChild<ProfileDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("displayNameEdit"));
        QCOMPARE(edit->text(), QString("Ayşe Örnek")); // prefilled with the profile's name
        // Words are capitalised as typed.
        edit->clear();
        QTest::keyClicks(edit, "ilkay deniz");
        // Each word's first letter is uppercased as typed, with Turkish casing: a leading 'i'
        // becomes 'İ'.
        QCOMPARE(edit->text(), QString("İlkay Deniz"));
        dialog->findChild<QPushButton*>(QStringLiteral("profileCancel"))->click();
        // Cancelling destroys the dialog, not just hides it, so findChild finds nothing
        // afterwards.
        QTRY_VERIFY(!h.host->findChild<ProfileDialog*>());
    }

    // Loading, error and empty lists all leave the switcher with the loading name, the member
    // badge and an empty menu.
    void switcher_without_studios() {
        Harness h;
        for (const auto& value : {AsyncValue<QList<WorkspaceModel>>::loading(),
                                  AsyncValue<QList<WorkspaceModel>>::error("offline"),
                                  AsyncValue<QList<WorkspaceModel>>::data({})}) {
            h.state->workspace.userWorkspaces.set(value);
            StudioSwitcherWidget* sw = h.switcher();
            QCOMPARE(sw->studioNameText(), QString("Stüdyo Yükleniyor..."));
            QCOMPARE(sw->roleText(), QString("ÜYE")); // "member" is assumed
            StudioSwitcherMenu* menu = sw->openMenu();
            QCOMPARE(menu->heading()->text(), QString("STÜDYOLARINIZ"));
            QVERIFY(menu->items().isEmpty());
            menu->close();
        }
    }

    // Three studios with the second selected. The role "Partner" with a capital letter gets the
    // same badge as "partner".
    void switcher_lists_and_switches_with_the_keyboard() {
        Harness h;
        h.state->workspace.userWorkspaces.set(AsyncValue<QList<WorkspaceModel>>::data(
            {studio("w1", "Quiet Pine Games", "owner"), studio("w2", "Brightmoss", "Partner"),
             studio("w3", "Lumen Forge", "viewer")}));
        h.state->workspace.selectWorkspace("w2");
        StudioSwitcherWidget* sw = h.switcher();
        QCOMPARE(sw->studioNameText(), QString("Brightmoss"));
        QCOMPARE(sw->roleText(), QString("ORTAK"));

        QVERIFY(QTest::qWaitForWindowActive(h.host.get()));
        sw->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sw, Qt::Key_Return);
        StudioSwitcherMenu* menu = sw->menu();
        QVERIFY(menu && menu->isVisible());
        QStringList names, badges;
        QList<bool> current;
        for (StudioMenuItem* i : menu->items()) {
            names << i->text();
            badges << i->badgeText();
            current << i->isCurrent();
        }
        QCOMPARE(names, (QStringList{"Quiet Pine Games", "Brightmoss", "Lumen Forge"}));
        QCOMPARE(badges, (QStringList{"KURUCU", "ORTAK", "GÖZLEMCİ"}));
        QCOMPARE(current, (QList<bool>{false, true, false}));
        QTRY_VERIFY(menu->items().at(1)->hasFocus()); // the current studio first
        // Down moves focus from the current studio to the next entry; Return on it selects that
        // studio and closes the menu.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(menu->items().at(2)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!menu || !menu->isVisible());
        QCOMPARE(h.state->workspace.selectedWorkspaceId.peek(), std::optional<QString>("w3"));
        QCOMPARE(sw->studioNameText(), QString("Lumen Forge"));
        QCOMPARE(sw->roleText(), QString("GÖZLEMCİ"));

        // Escape closes without choosing.
        menu = sw->openMenu();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!menu || !menu->isVisible());
        QCOMPARE(h.state->workspace.selectedWorkspaceId.peek(), std::optional<QString>("w3"));

        // A failed reload keeps the last loaded list in the menu.
        h.state->workspace.userWorkspaces.set(AsyncValue<QList<WorkspaceModel>>::error("offline"));
        QCOMPARE(sw->studioNameText(), QString("Stüdyo Yükleniyor..."));
        menu = sw->openMenu();
        QCOMPARE(menu->items().size(), 3);
        menu->close();
    }

    // Two app instances share one AppState and so one settings file; the size set on the first is
    // the size the second opens at.
    void window_keeps_its_size_between_runs() {
        QTemporaryDir dir;
        AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        AppState state(std::nullopt, o);
        // Start-up runs on; each copy is left only once it has settled.
        auto settled = [](NortaValeApp& app) {
            auto* init = qobject_cast<AppInitializer*>(app.window()->centralWidget());
            return QTest::qWaitFor([init] { return init->phase() != AppInitializer::Phase::Running; }, 15000);
        };
        {
            // The first app is destroyed at the end of this block, after it has settled; the
            // second is built afterwards on the same state.
            NortaValeApp first(state);
            first.show();
            QCOMPARE(first.window()->size(), QSize(1280, 800)); // the first run's size
            first.window()->resize(1010, 690);
            QVERIFY(settled(first));
        }
        NortaValeApp second(state);
        QCOMPARE(second.window()->size(), QSize(1010, 690));
        QVERIFY(settled(second));
    }

    // The banner stays hidden with no cards until invitations load with entries, then shows one
    // card per invitation in both layouts.
    void banner_states() {
        Harness h;
        PendingInvitationsBanner* banner = h.banner();
        using List = AsyncValue<QList<UserPendingInvitation>>;
        // Loading, error and an empty list all keep the banner hidden with no cards.
        for (const List& v : {List::loading(), List::error("boom"), List::data({})}) {
            h.state->workspace.myPendingInvitations.set(v);
            QVERIFY(!h.shown(banner));
            QVERIFY(banner->cards().isEmpty());
        }
        UserPendingInvitation named;
        named.invitationId = "i1";
        named.workspaceId = "w9";
        named.studioName = "Copperleaf Arcade";
        named.invitedByEmail = "can@copperleaf.games";
        named.role = "partner";
        // A row without studio name and inviter: the record's defaults.
        const UserPendingInvitation bare =
            UserPendingInvitation::fromMap(QJsonObject{{"invitation_id", "i2"}, {"workspace_id", "w8"}});
        h.state->workspace.myPendingInvitations.set(List::data({named, bare}));
        QVERIFY(h.shown(banner));
        const auto cards = banner->cards();
        QCOMPARE(cards.size(), 2);
        auto text = [](QFrame* card, const char* name) { return card->findChild<QLabel*>(name)->text(); };
        QCOMPARE(cards[0]->property("invitationId").toString(), QString("i1"));
        QCOMPARE(text(cards[0], "invitationStudio"), QString("Copperleaf Arcade"));
        QCOMPARE(text(cards[0], "invitationRole"), QString("ORTAK"));
        QCOMPARE(
            text(cards[0], "invitationText"),
            QString("can@copperleaf.games sizi bu stüdyoya davet etti. Projelerde ve finansal süreçlerde "
                    "birlikte çalışmak için daveti kabul edebilirsiniz."));
        QCOMPARE(text(cards[1], "invitationStudio"), QString("Studio"));
        QCOMPARE(text(cards[1], "invitationRole"), QString("ÜYE"));
        QVERIFY(text(cards[1], "invitationText").startsWith("Teammate sizi bu stüdyoya davet etti."));
        QCOMPARE(cards[0]->findChild<QPushButton*>("declineInvitation")->text(), QString("Reddet"));
        QCOMPARE(cards[0]->findChild<QPushButton*>("acceptInvitation")->text(), QString("Kabul Et ve Katıl"));
        // Both layouts show it.
        h.setWidth(640);
        QVERIFY(h.shown(banner));
        QVERIFY(h.shown(cards[0]->findChild<QPushButton*>("acceptInvitation")));
    }

    // The projects destination shows each project's figures from the studio's finances
    // and follows them; a card opens that project's finances.
    void project_cards_show_the_studio_finances() {
        // Checks that the project cards follow expenses and revenues, wait while any list is
        // unloaded, lose their figures when a list fails, and open the project's finances on
        // click.
        Harness h;
        h.state->workspace.userWorkspaces.set(
            AsyncValue<QList<WorkspaceModel>>::data({studio("w1", "Quiet Pine Games", "owner")}));
        h.state->workspace.selectWorkspace("w1");
        auto project = [](const QString& id, const QString& name, double budget) {
            ProjectModel p;
            p.id = id;
            p.workspaceId = "w1";
            p.name = name;
            p.budget = budget;
            return p;
        };
        h.state->projects.projects.list.set(AsyncValue<QList<ProjectModel>>::data(
            {project("p1", "Orbit Drifters", 1000), project("p2", "Lantern Hollow", 0)}));
        // Index 1 is the projects destination.
        h.state->navigationIndex.set(1);
        auto* screen = h.shell->findChild<ProjectsScreen*>();
        QVERIFY(screen);
        // Cards are found by their name label, so each project id is mapped to its name here.
        auto cardOf = [screen](const QString& id) -> ProjectCard* {
            for (ProjectCard* c : screen->cards())
                if (c->findChild<QLabel*>("projectName")->text() ==
                    (id == "p1" ? "Orbit Drifters" : "Lantern Hollow"))
                    return c;
            return nullptr;
        };
        QCOMPARE(screen->cards().size(), 2);
        // The other lists still load: the cards wait for their cost.
        QCOMPARE(cardOf("p1")->costLabel()->text(), QString("..."));

        auto expense = [](const QString& id, double amount, std::optional<QString> projectId) {
            ExpenseModel e;
            e.id = id;
            e.workspaceId = "w1";
            e.amount = amount;
            e.projectId = projectId;
            e.date = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
            return e;
        };
        // 450 on the first project and 200 for the studio, shared equally between the two.
        h.state->expenses.rawExpenses.list.set(AsyncValue<QList<ExpenseModel>>::data(
            {expense("e1", 450, QStringLiteral("p1")), expense("e2", 200, std::nullopt)}));
        // Cost shows only once expenses, revenues and subscriptions have all loaded; the last two
        // are set to empty data.
        h.state->revenues.rawRevenues.list.set(AsyncValue<QList<RevenueModel>>::data({}));
        h.state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<SubscriptionModel>>::data({}));
        QCOMPARE(cardOf("p1")->costLabel()->text(), QString("USD 550"));
        QCOMPARE(cardOf("p1")->usageLabel()->text(), QString("%55 kullanıldı"));
        // With no revenue yet p1 has no profit label.
        QVERIFY(!cardOf("p1")->profitLabel());
        QCOMPARE(cardOf("p2")->costLabel()->text(), QString("USD 100"));
        QVERIFY(!cardOf("p2")->budgetBar()); // no budget, no bar

        // A revenue of the first project turns it into profit.
        RevenueModel sale;
        sale.id = "r1";
        sale.workspaceId = "w1";
        sale.projectId = QStringLiteral("p1");
        sale.amount = 2000;
        sale.date = QDateTime(QDate(2025, 4, 1), QTime(12, 0));
        // Net profit for p1 is 2000 - 550 = 1450, shown with a plus sign and whole units.
        h.state->revenues.rawRevenues.list.set(AsyncValue<QList<RevenueModel>>::data({sale}));
        QVERIFY(cardOf("p1")->profitLabel());
        QCOMPARE(cardOf("p1")->profitLabel()->text(), QString("+USD 1.450 Net Kâr"));

        // A failed list takes the figures away again rather than showing stale ones.
        h.state->expenses.rawExpenses.list.set(AsyncValue<QList<ExpenseModel>>::error("offline"));
        QCOMPARE(cardOf("p1")->costLabel()->text(), QString("..."));
        // Expenses are restored before the click so the dialog has figures to show.
        h.state->expenses.rawExpenses.list.set(AsyncValue<QList<ExpenseModel>>::data(
            {expense("e1", 450, QStringLiteral("p1")), expense("e2", 200, std::nullopt)}));

        // Pressing a card opens its project's finances over the window.
        QVERIFY(!h.host->findChild<ProjectFinanceDialog*>());
        // The click lands at (40, 200) inside the card.
        QTest::mouseClick(cardOf("p1"), Qt::LeftButton, {}, QPoint(40, 200));
        auto* dialog = h.host->findChild<ProjectFinanceDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isWaiting());
        QCOMPARE(dialog->textOf("financeTitle"), QString("Orbit Drifters"));
        // The dialog shows two decimals, while the card rounds to whole units.
        QCOMPARE(dialog->textOf("costValue"), QString("USD 550,00"));
        QCOMPARE(dialog->textOf("revenueValue"), QString("USD 2.000,00"));
        dialog->findChild<QPushButton*>("closeFinance")->click();
        QTRY_VERIFY(!h.host->findChild<ProjectFinanceDialog*>());
    }

    // projectCardFigures gives an empty map for loading and error, and for data one entry per
    // project of budget, true cost and net profit; revenue is not carried over.
    void projectCardFigures_follow_the_metrics() {
        using Metrics = AsyncValue<ProjectMetricsMap>;
        QVERIFY(projectCardFigures(Metrics::loading()).isEmpty());
        QVERIFY(projectCardFigures(Metrics::error("boom")).isEmpty());
        ProjectMetricsMap map;
        ProjectFinancialMetrics a;
        a.budget = 1000;
        a.trueCost = 550;
        a.revenue = 2000;
        a.netProfit = 1450;
        ProjectFinancialMetrics b;
        b.trueCost = 100;
        // b leaves budget unset, so its figures read 0 for the budget.
        b.netProfit = -100;
        map.insert("p1", a);
        map.insert("p2", b);
        const ProjectFiguresMap figures = projectCardFigures(Metrics::data(map));
        QCOMPARE(figures.size(), 2);
        QCOMPARE(figures.value("p1"), (ProjectCardFigures{1000, 550, 1450}));
        QCOMPARE(figures.value("p2"), (ProjectCardFigures{0, 100, -100}));
    }

    // Run once in each layout, since the notice must appear in both.
    void connection_notice_follows_the_backend_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 640;
    }
    void connection_notice_follows_the_backend() {
        QFETCH(int, width);
        Harness h(width);
        QWidget* notice = h.shell->connectionNotice();
        QVERIFY(notice);
        QVERIFY(!h.shown(notice));
        // Studios already shown stay while the backend cannot be reached.
        h.state->workspace.userWorkspaces.set(
            AsyncValue<QList<WorkspaceModel>>::data({studio("w1", "Pixel Forge", "owner")}));
        // Losing the backend shows the notice without clearing the studios already listed.
        h.state->connection.reachable.set(false);
        QVERIFY(h.shown(notice));
        QCOMPARE(notice->findChild<QLabel*>("connectionNoticeText")->text(),
                 QString("Sunucuya ulaşılamıyor. Yeniden deneniyor…"));
        // Above the screen, below the header or top bar.
        QVERIFY(notice->mapTo(h.host.get(), QPoint(0, 0)).y() <
                h.scaffold()->body()->mapTo(h.host.get(), QPoint(0, 0)).y());
        // The switcher keeps to the layout rule: shown only at 800 pixels and wider.
        QVERIFY(h.shown(h.switcher()) == (width >= 800));
        // With one listed studio and none chosen, the current workspace still resolves to it while
        // the backend is unreachable.
        QCOMPARE(h.state->workspace.currentWorkspace.get()->studioName, QString("Pixel Forge"));
        // Reachable again, the notice hides.
        h.state->connection.reachable.set(true);
        QVERIFY(!h.shown(notice));
    }
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
