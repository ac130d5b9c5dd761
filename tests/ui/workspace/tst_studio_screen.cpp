// The studio management screen and its dialogs offscreen, without a backend: the right
// gates of every control per role, counts, search, and the dialogs' rules.
#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/shell/responsive_scaffold.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/presentation/screens/studio_management_screen.h"
#include "features/workspace/presentation/widgets/studio_activity_tab.h"
#include "features/workspace/presentation/widgets/workspace_dialogs.h"

#include <nv/backend/supabase_client.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace nv;
using state::AsyncValue;
using Tab = StudioManagementScreen::Tab;

namespace {

// Id of the signed-in user. Member m4 carries the same id, so m4's row counts as one's own row: it
// must show the youBadge and never edit or remove buttons. The leave dialog also takes this id as
// the leaving user.
const QString kSelf = QStringLiteral("00000000-0000-4000-8000-0000000000a1");

// Plain member defaults with only manageTeam added. It is given to m4 and, as a stored permissions
// map, it turns a "member" role into a manager in the gatesPerRole rows and in the invite dialog
// test.
WorkspacePermissions managerPermissions() {
    WorkspacePermissions p = WorkspacePermissions::member();
    p.manageTeam = true;
    return p;
}

// The currency and creation date are fixed here because headerAndCounts expects "EUR" and the
// March 2024 founding month in the facts label. The permissions key is inserted only when stored
// is given, so without it the rights come from the role string alone.
WorkspaceModel studio(const QString& id, const QString& name, const QString& role,
                      std::optional<WorkspacePermissions> stored = std::nullopt) {
    QJsonObject row{
        {"id", id}, {"studio_name", name}, {"currency_code", "EUR"}, {"created_at", "2024-03-12T09:00:00Z"}};
    if (stored) row.insert("permissions", stored->toMap());
    return WorkspaceModel::fromMap(row, role);
}

// Every member belongs to workspace w1 and always carries an explicit permissions map. The role
// string is passed through unchanged, so "Partner" keeps its capital letter for
// editDialogKeepsStoredRoles.
WorkspaceMemberModel member(const QString& id, const QString& userId, const QString& name,
                            const QString& email, const QString& role, const WorkspacePermissions& p) {
    return WorkspaceMemberModel::fromMap(QJsonObject{{"id", id},
                                                     {"workspace_id", "w1"},
                                                     {"user_id", userId},
                                                     {"display_name", name},
                                                     {"user_email", email},
                                                     {"role", role},
                                                     {"permissions", p.toMap()},
                                                     {"created_at", "2025-01-05T10:00:00Z"}});
}

// One signed-in person with the screen, lists set by hand.
struct Fixture {
    // Holds prefs.ini so the test's QSettings never touch real preferences. It is declared first
    // so it is destroyed last, after state, which keeps the QSettings that point into it.
    QTemporaryDir dir;
    // Declared before host, so it is destroyed after host; the screen, owned by host, is gone
    // before the state it reads.
    std::unique_ptr<AppState> state;
    // Owns the screen through Qt parenting: deleting host deletes the screen. That is why screen
    // is a plain, non-owning pointer.
    std::unique_ptr<QWidget> host;
    StudioManagementScreen* screen = nullptr;

    // The order matters: preferences, then state, then a SignedIn event, then the studio list,
    // then the member lists. All of this happens before the screen is constructed, so its first
    // build already sees four members and one invitation.
    explicit Fixture(const QString& role, std::optional<WorkspacePermissions> stored = std::nullopt) {
        AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<AppState>(std::nullopt, o);
        backend::Session s;
        s.accessToken = QStringLiteral("t");
        // Expiry one hour from now, so the session is not already expired while the test runs.
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = backend::User::fromJson(QJsonObject{{"id", kSelf}, {"email", "me@quietpine.games"}});
        state->session.authEvents.set(AuthEvent{backend::AuthChangeEvent::SignedIn, s});
        // The first studio gets the row's role and optional stored rights. The second is always a
        // viewer studio, which switchingStudioFollowsEverywhere moves to.
        state->workspace.userWorkspaces.set(AsyncValue<QList<WorkspaceModel>>::data(
            {studio("w1", "Quiet Pine Games", role, stored), studio("w2", "Brightmoss", "viewer")}));
        setLists();
        host = std::make_unique<QWidget>();
        // 1280 px matches the window width that tabsFitBesideTheSidebar subtracts the sidebar
        // from.
        host->resize(1280, 900);
        screen = new StudioManagementScreen(context(), {}, host.get());
        screen->resize(host->size());
        host->show();
    }
    // Bundles the workspace state, the actions, the dropdown options and an empty fourth part.
    // Each dialog in the tests gets its own copy.
    WorkspaceDialogContext context() {
        return {state->workspace, state->workspaceActions, state->dropdownOptions, {}};
    }
    // Four members: the owner m1, a capital-"Partner" m2 with full rights, a "lead" m3 with member
    // rights, and the user's own row m4 as manager. There is one pending viewer invitation. It can
    // be called again after a dialog has reset the lists.
    void setLists() {
        state->workspace.currentWorkspaceMembers.set(AsyncValue<QList<WorkspaceMemberModel>>::data({
            member("m1", "u-owner", "Ayşe Örnek", "ayse@quietpine.games", "owner",
                   WorkspacePermissions::full()),
            member("m2", "u-can", "Can Yılmaz", "can@quietpine.games", "Partner",
                   WorkspacePermissions::full()),
            member("m3", "u-deniz", "Deniz Kaya", "deniz@quietpine.games", "lead",
                   WorkspacePermissions::member()),
            member("m4", kSelf, "Mert Aksoy", "me@quietpine.games", "member", managerPermissions()),
        }));
        state->workspace.currentWorkspaceInvitations.set(AsyncValue<QList<WorkspaceInvitationModel>>::data(
            {WorkspaceInvitationModel::fromMap(QJsonObject{{"id", "i1"},
                                                           {"workspace_id", "w1"},
                                                           {"email", "selin@pixelharbor.io"},
                                                           {"role", "viewer"}})}));
    }
    // Linear search by the row's memberId property. Returns nullptr when the member is filtered
    // out by search or not listed.
    QFrame* row(const QString& memberId) const {
        for (QFrame* r : screen->memberRows())
            if (r->property("memberId").toString() == memberId) return r;
        return nullptr;
    }
    // Needs both the edit and the remove button; a row with only one of them counts as having no
    // actions.
    bool rowHasActions(const QString& memberId) const {
        QFrame* r = row(memberId);
        return r && r->findChild<QPushButton*>("editMember") && r->findChild<QPushButton*>("removeMember");
    }
    // Scans every application widget, not only the screen's children, so notices shown outside the
    // screen are found too. Hidden notices are skipped.
    QStringList notices() const {
        QStringList out;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"notice" && w->isVisible())
                out << w->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        return out;
    }
};

} // namespace

class TstStudioScreen : public QObject {
    Q_OBJECT
private slots:
    // Applied once for the whole run, before any fixture builds widgets.
    void initTestCase() { AppTheme::apply(*qApp); }

    // Every control of the screen per role: what an owner, a manager, a partner and a
    // member without the right see.
    void gatesPerRole_data() {
        QTest::addColumn<QString>("role");
        // When true, the fixture passes managerPermissions() as the stored map for the first
        // studio.
        QTest::addColumn<bool>("manager"); // a stored map with manage_team
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << "owner" << false << true << true;
        QTest::newRow("partner") << "partner" << false << true << false;
        // Role "member" plus a stored map with manage_team: manages like a partner but is not the
        // owner.
        QTest::newRow("manager") << "member" << true << true << false;
        QTest::newRow("member") << "member" << false << false << false;
        QTest::newRow("viewer") << "viewer" << false << false << false;
        // Role defaults read the role lower-cased (full rights); only "owner" exactly deletes.
        QTest::newRow("Owner in capitals") << "Owner" << false << true << false;
    }
    // Each row builds a fresh fixture and checks every gated control against the three expected
    // flags.
    void gatesPerRole() {
        QFETCH(QString, role);
        QFETCH(bool, manager);
        QFETCH(bool, canManage);
        QFETCH(bool, owner);
        // Only the manager row stores a permissions map; the other rows rely on the role string.
        Fixture f(role, manager ? std::optional(managerPermissions()) : std::nullopt);
        StudioManagementScreen* s = f.screen;
        QCOMPARE(s->headerInviteButton()->isVisibleTo(s), canManage);
        QCOMPARE(s->nameEdit()->isEnabled(), canManage);
        QCOMPARE(s->currencyBox()->isEnabled(), canManage);
        QCOMPARE(s->saveButton() != nullptr, canManage);
        QCOMPARE(s->newMemberButton() != nullptr, canManage);
        QVERIFY(!f.rowHasActions("m1")); // the owner's row, always
        QCOMPARE(f.rowHasActions("m2"), canManage);
        QCOMPARE(f.rowHasActions("m3"), canManage);
        QVERIFY(!f.rowHasActions("m4")); // one's own row
        QVERIFY(f.row("m4")->findChild<QLabel*>("youBadge"));
        QVERIFY(!f.row("m2")->findChild<QLabel*>("youBadge"));
        const QList<QFrame*> invitations = s->invitationRows();
        QCOMPARE(invitations.size(), 1);
        // Resend and cancel on the single invitation follow canManage just as the member row
        // actions do.
        QCOMPARE(invitations[0]->findChild<QPushButton*>("resendInvitation") != nullptr, canManage);
        QCOMPARE(invitations[0]->findChild<QPushButton*>("cancelInvitation") != nullptr, canManage);
        // tabIndex gives a negative value when the tab is absent, so the Activity tab and its
        // widget exist only for managers.
        QCOMPARE(s->tabIndex(Tab::Activity) >= 0, canManage);
        QCOMPARE(s->findChild<StudioActivityTab*>() != nullptr, canManage);
        // Delete and leave are mutually exclusive: an owner can delete but not leave, and everyone
        // else the reverse.
        QCOMPARE(s->deleteButton() != nullptr, owner);
        QCOMPARE(s->leaveButton() != nullptr, !owner);
        // Everyone may create and switch studios.
        QVERIFY(s->createStudioButton());
        QCOMPARE(s->studioCards().size(), 2);
        QVERIFY(s->studioCards()[0]->findChild<QWidget*>("activeStudio"));
        QVERIFY(s->studioCards()[1]->findChild<QPushButton*>("switchStudio"));
        // The counts in the tab titles come from setLists: 4 members and 1 invitation.
        QCOMPARE(s->tabBar()->tabText(s->tabIndex(Tab::Members)), QString("Ekip Üyeleri (4)"));
        QCOMPARE(s->tabBar()->tabText(s->tabIndex(Tab::Invitations)), QString("Bekleyen Davetler (1)"));
        // Whatever tabs a role gets, the Danger tab stays last.
        QCOMPARE(s->tabIndex(Tab::Danger), s->tabBar()->count() - 1);
    }

    // In the 1280 px window the screen has the width beside the sidebar, and an owner's seven
    // tabs show there whole, without the tab bar's scroll arrows.
    void tabsFitBesideTheSidebar() {
        Fixture f("owner");
        // Gives the screen only the width left beside the sidebar, as in the real window.
        f.screen->resize(1280 - DesktopSidebar::kWidth, 900);
        // Lets the resize and layout settle before widths are measured.
        QCoreApplication::processEvents();
        QTabBar* bar = f.screen->tabBar();
        QCOMPARE(bar->count(), 7);
        QVERIFY2(bar->sizeHint().width() <= bar->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(bar->sizeHint().width()).arg(bar->width())));
        // The scroll arrows are QToolButton children of the tab bar; none may be visible when all
        // seven tabs fit.
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) QVERIFY(!arrow->isVisible());
        for (int i = 0; i < bar->count(); ++i) QVERIFY(bar->rect().contains(bar->tabRect(i)));
    }

    void headerAndCounts() {
        Fixture f("owner");
        StudioManagementScreen* s = f.screen;
        QCOMPARE(s->studioNameLabel()->text(), QString("Quiet Pine Games"));
        QCOMPARE(s->roleBadge()->text(), QString("KURUCU"));
        // Combines the member count from setLists with the currency and creation month set by
        // studio().
        QCOMPARE(s->factsLabel()->text(), QString("4 Aktif Üye  •  EUR  •  Kuruluş: Mart 2024"));
        // While the lists load: 1 member, 0 invitations.
        f.state->workspace.currentWorkspaceMembers.set(AsyncValue<QList<WorkspaceMemberModel>>::loading());
        f.state->workspace.currentWorkspaceInvitations.set(
            AsyncValue<QList<WorkspaceInvitationModel>>::error("boom"));
        QVERIFY(s->factsLabel()->text().startsWith("1 Aktif Üye"));
        QCOMPARE(s->tabBar()->tabText(s->tabIndex(Tab::Members)), QString("Ekip Üyeleri (1)"));
        QCOMPARE(s->tabBar()->tabText(s->tabIndex(Tab::Invitations)), QString("Bekleyen Davetler (0)"));
        // Each list page shows its own state: a loading marker for members, and an error label for
        // invitations that includes the error text "boom".
        QVERIFY(s->tabPage(Tab::Members)->findChild<QWidget*>("listLoading"));
        QCOMPARE(s->tabPage(Tab::Invitations)->findChild<QLabel*>("listError")->text(),
                 QString("Davetler yüklenemedi: boom"));
    }

    // Search matches the role ("partner" finds m2, stored as "Partner") and the e-mail, ignoring
    // case. Whitespace-only input counts as empty and shows all four rows.
    void searchFiltersMembers() {
        Fixture f("owner");
        auto shown = [&] {
            QStringList ids;
            for (QFrame* r : f.screen->memberRows()) ids << r->property("memberId").toString();
            return ids;
        };
        f.screen->memberSearch()->setText("partner");
        QCOMPARE(shown(), QStringList{"m2"});
        f.screen->memberSearch()->setText("DENIZ@quiet");
        QCOMPARE(shown(), QStringList{"m3"});
        f.screen->memberSearch()->setText("  ");
        QCOMPARE(shown().size(), 4);
    }

    // Switching studio rewrites the unsaved name edit with the new studio's name and re-gates it
    // for the viewer role there. The active marker moves to the second card.
    void switchingStudioFollowsEverywhere() {
        Fixture f("owner");
        StudioManagementScreen* s = f.screen;
        f.screen->nameEdit()->setText("Edited but not saved");
        s->studioCards()[1]->findChild<QPushButton*>("switchStudio")->click();
        QCOMPARE(f.state->workspace.currentWorkspace.peek()->id, QString("w2"));
        QCOMPARE(s->studioNameLabel()->text(), QString("Brightmoss"));
        QCOMPARE(s->nameEdit()->text(), QString("Brightmoss"));
        QVERIFY(!s->nameEdit()->isEnabled()); // a viewer there
        QVERIFY(s->leaveButton());
        QVERIFY(s->studioCards()[1]->findChild<QWidget*>("activeStudio"));
    }

    // A name that trims to empty is rejected before any action starts: the action status stays
    // Idle, and after a 20 ms wait no notice has appeared.
    void blankNameSavesNothing() {
        Fixture f("owner");
        f.screen->nameEdit()->setText("    ");
        f.screen->saveButton()->click();
        QCOMPARE(f.state->workspaceActions.status.peek().kind, state::ActionStatus::Kind::Idle);
        QTest::qWait(20);
        QVERIFY(f.notices().isEmpty());
    }

    // Wrong case, a prefix and an empty string all give the same error and keep the dialog open.
    void deleteNeedsTheExactName() {
        Fixture f("owner");
        auto* d = showDeleteStudioConfirmationDialog(f.context(), *f.state->workspace.currentWorkspace.peek(),
                                                     f.screen);
        // The dialog may delete itself on close, so the guard turns into null instead of leaving a
        // dangling pointer for QTRY_VERIFY.
        QPointer<DeleteStudioDialog> guard(d);
        for (const char* wrong : {"quiet pine games", "QUIET PINE GAMES", "Quiet Pine", ""}) {
            d->confirmField()->lineEdit()->setText(wrong);
            d->submit();
            QCOMPARE(d->confirmField()->error(), QString("Lütfen stüdyo adını tam olarak girin"));
            QVERIFY(d->isVisible());
        }
        // The exact name (spaces around ignored) goes to the controller; without a backend
        // it fails, the dialog closes anyway and says so.
        d->confirmField()->lineEdit()->setText("  Quiet Pine Games ");
        d->submit();
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(f.notices().contains("Stüdyo silinirken hata oluştu."));
        // The failed delete leaves w1 as the current studio.
        QCOMPARE(f.state->workspace.currentWorkspace.peek()->id, QString("w1"));
    }

    // The remove and leave dialogs report the operation's real outcome.
    void removeAndLeaveReportFailures() {
        Fixture f("owner");
        ConfirmDialog* d = showRemoveMemberDialog(
            f.context(), f.state->workspace.currentWorkspaceMembers.peek().value()->at(2), f.screen);
        QCOMPARE(
            d->messageLabel()->text(),
            QString("Deniz Kaya (deniz@quietpine.games) adlı üyeyi bu stüdyodan çıkarmak istediğinize emin "
                    "misiniz? Bu işlem sonucunda kullanıcının stüdyo projelerine ve verilerine erişimi "
                    "kesilecektir."));
        d->primaryButton()->click();
        QTRY_VERIFY(f.notices().contains("Üye çıkarılırken bir hata oluştu."));
        // Only the failure notice appears; the success text for the same member must not.
        QVERIFY(!f.notices().contains("deniz@quietpine.games stüdyodan çıkarıldı."));

        // A second fixture in the same test, so the leave dialog runs for a non-owner who is
        // allowed to leave.
        Fixture v("viewer");
        ConfirmDialog* leave = showLeaveStudioConfirmationDialog(
            v.context(), *v.state->workspace.currentWorkspace.peek(), kSelf, v.screen);
        QCOMPARE(
            leave->messageLabel()->text(),
            QString("\"Quiet Pine Games\" stüdyosundan ayrılmak istediğinize emin misiniz? Tekrar erişim "
                    "sağlamak için stüdyo yöneticisinden davet almanız gerekecektir."));
        leave->primaryButton()->click();
        QTRY_VERIFY(v.notices().contains("Stüdyodan ayrılırken bir hata oluştu."));
    }

    void inviteDialogChecksAndLimits() {
        // A manager (member role with manage_team), so the invite dialog must limit presets and
        // tiles to rights the inviter holds.
        Fixture f("member", managerPermissions());
        auto* d = new InviteMemberDialog(f.context(), f.screen);
        f.setLists(); // opening re-reads the lists; without a backend they come back empty
        // The manager may not make partners nor grant rights they lack.
        for (const CustomDropdownOption& o : d->presets())
            QVERIFY2(o.id != u"partner" && o.id != u"accountant", qPrintable(o.id));
        // With partner and accountant gone, the default preset is "lead".
        QCOMPARE(d->draft().preset, QString("lead"));
        const QList<QCheckBox*> tiles = d->tiles()->boxes();
        QCOMPARE(tiles.size(), 9);
        // Tile indices follow the permission order: index 2 is deleteProject, which the manager
        // lacks; index 8 is manageTeam, which they have.
        QVERIFY(!tiles[2]->isEnabled()); // deleteProject
        QVERIFY(tiles[8]->isEnabled());  // manageTeam
        QCOMPARE(tiles[8]->text(), QString("Ekip Üyelerini Davet Etme ve Yönetme"));
        // Panel: closed, opened by the toggle and by "custom".
        QVERIFY(!d->tiles()->isVisibleTo(d));
        QCOMPARE(d->panelToggle()->text(), QString("İzinleri Özelleştir"));
        // Choosing the custom preset opens the panel, as the toggle's text change shows.
        d->choosePreset(team::kCustomPreset);
        QCOMPARE(d->panelToggle()->text(), QString("İzinleri Gizle"));
        // A tile press switches the preset to custom and keeps the role.
        d->choosePreset("viewer");
        QCOMPARE(d->draft().role, QString("viewer"));
        // Pressing a tile switches the preset to custom but keeps the role that was chosen (viewer
        // here).
        tiles[4]->click(); // addExpense
        QCOMPARE(d->draft().preset, team::kCustomPreset);
        QCOMPARE(d->draft().role, QString("viewer"));
        QVERIFY(d->draft().permissions.addExpense);
        QCOMPARE(d->presetBox()->value(), team::kCustomPreset);

        d->emailField()->lineEdit()->setText("CAN@quietpine.games");
        d->submit();
        // Matching a current member's e-mail ignores case.
        QCOMPARE(d->emailField()->error(), QString("Bu kullanıcı zaten bu stüdyonun bir üyesidir"));
        // Matching a pending invitation ignores case and the trailing space.
        d->emailField()->lineEdit()->setText("Selin@PixelHarbor.io ");
        d->submit();
        QCOMPARE(d->emailField()->error(), QString("Bu kullanıcıya zaten bekleyen bir davet gönderilmiş"));
        // Deleted by hand while the fixture, and so its parent screen, is still alive.
        delete d;
    }

    void editDialogKeepsStoredRoles() {
        Fixture f("owner");
        const QList<WorkspaceMemberModel> members =
            *f.state->workspace.currentWorkspaceMembers.peek().value();
        EditMemberRoleDialog partner(f.context(), members[1], f.screen);
        // The stored capital "Partner" matches a known role option, so no temporary entry is added
        // and the stored string is kept in the draft.
        QCOMPARE(partner.roleBox()->value(), QString("Partner"));
        QVERIFY(!partner.roleBox()->hasTemporaryEntry());
        QCOMPARE(partner.roleBox()->currentText(), QString("Kurucu Ortak"));
        QCOMPARE(partner.draft().role, QString("Partner"));
        QCOMPARE(partner.presetBox()->value(), team::kCustomPreset);

        EditMemberRoleDialog lead(f.context(), members[2], f.screen);
        // "lead" is not among the role options, so the box adds a temporary entry that shows the
        // raw role in parentheses.
        QVERIFY(lead.roleBox()->hasTemporaryEntry());
        QCOMPARE(lead.roleBox()->currentText(), QString("Proje Lideri (lead)"));
        // A preset without role or permissions changes nothing; "viewer" replaces the rights.
        lead.chooseRole("viewer");
        // Choosing viewer replaces the rights in both the draft and the tiles with the read-only
        // set.
        QCOMPARE(lead.draft().permissions, WorkspacePermissions::readOnly());
        QCOMPARE(lead.tiles()->permissions(), WorkspacePermissions::readOnly());
        // Tile 8 here has a different label than in the invite dialog.
        QCOMPARE(lead.tiles()->boxes()[8]->text(), QString("Ekip Yönetimi ve Davet"));
    }
};

QTEST_MAIN(TstStudioScreen)
#include "tst_studio_screen.moc"
