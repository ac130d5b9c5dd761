/*
 * Checks the team-access rules behind the invite and edit-member dialogs: the mapping from
 * permission tiles to WorkspacePermissions fields, and how presets, tile toggles and role choices
 * turn into an AccessDraft. It also covers what a granter may give under GrantLimit and the
 * initial invite draft that limit produces. Further tests cover typed invite emails, the delete
 * confirmation, member search, the edit, delete and leave gates, and how AuditEntry rows are
 * parsed and labelled. The helpers build workspace and member models through fromMap from JSON
 * rows, so the tests run the same parsing the models use.
 */
#include "features/workspace/domain/audit_entry.h"
#include "features/workspace/domain/team_access.h"

#include <QJsonDocument>
#include <QTest>

using namespace nv;
using namespace nv::team;

// Lets WorkspacePermissions serve as a QTest column type in presetRulesInviteVersusEdit_data and
// be fetched with QTEST.
Q_DECLARE_METATYPE(nv::WorkspacePermissions)

namespace {

// Compact JSON of every permission, used as the failure message when a tile check fails.
QString describe(const WorkspacePermissions& p) {
    return QString::fromUtf8(QJsonDocument(p.toMap()).toJson(QJsonDocument::Compact));
}

// The label copies the id. Role and permissions are optional, so a preset carrying neither, either
// or both can be built.
CustomDropdownOption preset(const QString& id, std::optional<QString> role,
                            std::optional<WorkspacePermissions> p) {
    CustomDropdownOption o;
    o.id = id;
    o.label = id;
    o.defaultRole = std::move(role);
    o.permissions = p;
    return o;
}

// The role is the caller's own role in the studio. Permissions are stored only when given, so the
// model's handling of a row without them is exercised too.
WorkspaceModel studioAs(const QString& role, std::optional<WorkspacePermissions> stored = std::nullopt) {
    QJsonObject row{{"id", "w1"}, {"studio_name", "Quiet Pine"}};
    if (stored) row.insert("permissions", stored->toMap());
    return WorkspaceModel::fromMap(row, role);
}

// A member who may also manage the team; grantLimits uses it as a granter whose own rights cap
// what it may give.
WorkspacePermissions managerPermissions() {
    WorkspacePermissions p = WorkspacePermissions::member();
    p.manageTeam = true;
    return p;
}

// Builds a member row whose id is "m-" plus the user id; the display name and email may be empty.
WorkspaceMemberModel memberRow(const QString& userId, const QString& role, const QString& name = {},
                               const QString& email = {}) {
    return WorkspaceMemberModel::fromMap(QJsonObject{{"id", "m-" + userId},
                                                     {"workspace_id", "w1"},
                                                     {"user_id", userId},
                                                     {"role", role},
                                                     {"display_name", name},
                                                     {"user_email", email}});
}

} // namespace

class TstTeamAccess : public QObject {
    Q_OBJECT
private slots:
    // Each tile maps to its own permission, in field order, and to no other.
    void tilesMapToPermissions() {
        const QStringList keys = WorkspacePermissions::keys();
        QCOMPARE(keys.size(), kPermissionCount);
        for (int i = 0; i < kPermissionCount; ++i) {
            const WorkspacePermissions one = withPermission({}, i, true);
            const QJsonObject map = one.toMap();
            for (int k = 0; k < kPermissionCount; ++k)
                QVERIFY2(map.value(keys[k]).toBool() == (k == i), qPrintable(describe(one)));
            QVERIFY(permissionAt(one, i));
            QCOMPARE(withPermission(WorkspacePermissions::full(), i, false).toMap().value(keys[i]).toBool(),
                     false);
        }
        QVERIFY(!permissionAt(WorkspacePermissions::full(), kPermissionCount));
    }

    // Starts from the accountant preset, then clears one tile: the draft turns custom but keeps
    // the preset's role and every other permission.
    void toggleTileMakesCustomAndKeepsRole() {
        const CustomDropdownOption accountant =
            preset("accountant", "member", WorkspacePermissions::accountant());
        AccessDraft d = applyPresetOnInvite({}, &accountant);
        QCOMPARE(d.preset, QString("accountant"));
        d = toggleTile(d, 5, false); // deleteExpense
        QCOMPARE(d.preset, kCustomPreset);
        QCOMPARE(d.role, QString("member"));
        WorkspacePermissions expected = WorkspacePermissions::accountant();
        expected.deleteExpense = false;
        QCOMPARE(d.permissions, expected);
    }

    // A preset carrying nothing: the invite dialog falls back to "member" and the basic
    // set; the edit dialog keeps what it had.
    void presetRulesInviteVersusEdit_data() {
        QTest::addColumn<bool>("hasRole");
        QTest::addColumn<bool>("hasPermissions");
        QTest::addColumn<QString>("inviteRole");
        QTest::addColumn<WorkspacePermissions>("invitePermissions");
        QTest::addColumn<QString>("editRole");
        QTest::addColumn<WorkspacePermissions>("editPermissions");
        const WorkspacePermissions custom = WorkspacePermissions::readOnly().copyWith({.addRevenue = true});
        QTest::newRow("empty preset")
            << false << false << "member" << WorkspacePermissions::basic() << "Partner" << custom;
        QTest::newRow("role only") << true << false << "viewer" << WorkspacePermissions::basic() << "viewer"
                                   << custom;
        QTest::newRow("permissions only") << false << true << "member" << WorkspacePermissions::accountant()
                                          << "Partner" << WorkspacePermissions::accountant();
        QTest::newRow("both") << true << true << "viewer" << WorkspacePermissions::accountant() << "viewer"
                              << WorkspacePermissions::accountant();
    }
    // The start draft is "Partner" with read-only plus addRevenue, so each row can tell a kept
    // value from a fallback.
    void presetRulesInviteVersusEdit() {
        QFETCH(bool, hasRole);
        QFETCH(bool, hasPermissions);
        const CustomDropdownOption p =
            preset("p", hasRole ? std::optional<QString>("viewer") : std::nullopt,
                   hasPermissions ? std::optional(WorkspacePermissions::accountant()) : std::nullopt);
        const AccessDraft start{"Partner", WorkspacePermissions::readOnly().copyWith({.addRevenue = true}),
                                kCustomPreset};
        const AccessDraft invited = applyPresetOnInvite(start, &p);
        QTEST(invited.role, "inviteRole");
        QTEST(invited.permissions, "invitePermissions");
        QCOMPARE(invited.preset, QString("p"));
        const AccessDraft edited = applyPresetOnEdit(start, &p);
        QTEST(edited.role, "editRole");
        QTEST(edited.permissions, "editPermissions");
        QCOMPARE(edited.preset, QString("p"));
        // "custom" changes nothing but the preset.
        const AccessDraft custom = applyPresetOnInvite(invited, nullptr);
        QCOMPARE(custom.role, invited.role);
        QCOMPARE(custom.permissions, invited.permissions);
        QCOMPARE(custom.preset, kCustomPreset);
    }

    // Choosing "viewer" swaps the full set for the read-only set, regardless of the permissions
    // held before.
    void roleChoiceOnEditReplacesPermissions() {
        const AccessDraft d = chooseRoleOnEdit({"member", WorkspacePermissions::full(), "lead"}, "viewer");
        QCOMPARE(d.role, QString("viewer"));
        QCOMPARE(d.permissions, WorkspacePermissions::readOnly());
        QCOMPARE(d.preset, QString("lead")); // the preset does not follow the role
    }

    // On invite, a stored id that is in the list, or "custom", is shown as is. An unknown id falls
    // back to the first preset, or to custom if the list is empty, while on edit an unknown id
    // shows as custom.
    void shownPreset() {
        const OptionList presets{preset("partner", "partner", WorkspacePermissions::full()),
                                 preset("viewer", "viewer", std::nullopt)};
        QCOMPARE(shownInvitePreset("viewer", presets), QString("viewer"));
        QCOMPARE(shownInvitePreset("custom", presets), QString("custom"));
        QCOMPARE(shownInvitePreset("gone", presets), QString("partner"));
        QCOMPARE(shownInvitePreset("gone", {}), QString("custom"));
        QCOMPARE(shownEditPreset("gone", presets), QString("custom"));
        QCOMPARE(shownEditPreset("viewer", presets), QString("viewer"));
    }

    // What each granter may give, as the database's team-rights rule decides.
    void grantLimits() {
        // The owner may grant a partner with every right, but never the owner role, in any letter
        // case.
        const GrantLimit owner = GrantLimit::of(studioAs("owner"));
        QVERIFY(owner.allows("partner", WorkspacePermissions::full()));
        QVERIFY(!owner.allowsRole("owner"));
        QVERIFY(!owner.allowsRole("OWNER"));

        const GrantLimit partner = GrantLimit::of(studioAs("partner"));
        // A partner granter may give the partner role even when it is written "Partner".
        QVERIFY(partner.allows("Partner", WorkspacePermissions::full()));

        const GrantLimit manager = GrantLimit::of(studioAs("member", managerPermissions()));
        QVERIFY(!manager.allowsRole("partner"));
        QVERIFY(manager.allows("member", managerPermissions()));
        QVERIFY(!manager.allows("member", WorkspacePermissions::accountant())); // deleteExpense, addRevenue
        // clamp keeps only the rights the granter holds, so the full set shrinks to the manager's
        // own set; tile checks by index follow the same cap.
        QCOMPARE(manager.clamp(WorkspacePermissions::full()), managerPermissions());
        QVERIFY(!manager.allowsPermission(2));
        QVERIFY(manager.allowsPermission(8));

        // Editing someone who already is a partner with every right: those may stay.
        const GrantLimit keep =
            GrantLimit::of(studioAs("member", managerPermissions()), "Partner", WorkspacePermissions::full());
        // The target's current role and rights may stay even beyond the granter's own, and the
        // target's "Partner" matches the requested "partner" across letter case.
        QVERIFY(keep.allows("partner", WorkspacePermissions::full()));
        // "Partner" in another letter case is still not exactly "partner" for the granter.
        QVERIFY(!GrantLimit::of(studioAs("Partner", managerPermissions())).allowsRole("partner"));
    }

    // Uses the app's default role presets, so the expected ids depend on their order and content.
    void initialInviteDraftFollowsTheLimit() {
        const OptionList presets = DefaultDropdownOptions::getDefaults(DropdownType::rolePermissionPreset);
        const AccessDraft ownerDraft = initialInviteDraft(presets, GrantLimit::of(studioAs("owner")));
        // The owner gets the partner preset, with the partner role and every right.
        QCOMPARE(ownerDraft.preset, QString("partner"));
        QCOMPARE(ownerDraft.role, QString("partner"));
        QCOMPARE(ownerDraft.permissions, WorkspacePermissions::full());

        const GrantLimit manager = GrantLimit::of(studioAs("member", managerPermissions()));
        const AccessDraft managerDraft = initialInviteDraft(presets, manager);
        QCOMPARE(managerDraft.preset, QString("lead")); // the first preset the manager may grant
        // Whatever preset is picked, its role and rights must pass the same limit.
        QVERIFY(manager.allows(managerDraft.role, managerDraft.permissions));

        // No preset can be granted: custom, member, the basic rights the granter holds.
        // A reader may pass on only what it reads: the "viewer" preset.
        const GrantLimit reader = GrantLimit::of(studioAs("viewer", WorkspacePermissions::readOnly()));
        QCOMPARE(initialInviteDraft(presets, reader).preset, QString("viewer"));
        // No preset can be granted: custom, member, the basic rights the granter holds.
        const GrantLimit onlyExpenses =
            GrantLimit::of(studioAs("viewer", WorkspacePermissions{.viewExpenses = true}));
        // With no grantable preset, the draft is custom, with role member and only the rights the
        // granter holds.
        const AccessDraft none = initialInviteDraft(presets, onlyExpenses);
        QCOMPARE(none.preset, kCustomPreset);
        QCOMPARE(none.role, QString("member"));
        QCOMPARE(none.permissions, WorkspacePermissions{.viewExpenses = true});
    }

    // Expected messages are the exact Turkish texts returned, and an empty string means no error.
    // The address is trimmed and compared without regard to case against the inviter, pending
    // invitations and existing members.
    void inviteEmailChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "   "
                               << "Lütfen bir e-posta adresi girin";
        QTest::newRow("no dot") << "ali@example"
                                << "Geçersiz e-posta formatı";
        QTest::newRow("no at") << "ali.example.com"
                               << "Geçersiz e-posta formatı";
        // The format check is loose: ".@" passes, while a missing dot or a missing '@' fails.
        QTest::newRow("odd but passes") << ".@"
                                        << "";
        QTest::newRow("self in capitals") << " AYSE@Quietpine.games "
                                          << "Kendinizi stüdyoya davet edemezsiniz";
        QTest::newRow("pending in other case") << "SELIN@pixelharbor.io"
                                               << "Bu kullanıcıya zaten bekleyen bir davet gönderilmiş";
        QTest::newRow("member") << "can@quietpine.games"
                                << "Bu kullanıcı zaten bu stüdyonun bir üyesidir";
        QTest::newRow("new") << "mina@pixelharbor.io"
                             << "";
    }
    void inviteEmailChecks() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        // One pending invitation and one member whose stored email has capitals, so matching must
        // ignore case on both sides.
        const QList<WorkspaceInvitationModel> invitations{WorkspaceInvitationModel::fromMap(
            QJsonObject{{"id", "i1"}, {"workspace_id", "w1"}, {"email", "selin@pixelharbor.io"}})};
        const QList<WorkspaceMemberModel> members{memberRow("u2", "partner", "Can", "Can@quietpine.games")};
        QCOMPARE(inviteEmailError(typed, "ayse@quietpine.games", invitations, members), error);
    }

    // The typed name and the stored name are both trimmed before an exact, case-sensitive
    // comparison.
    void deleteConfirmation_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "Quiet Pine Games" << true;
        QTest::newRow("spaces around") << "  Quiet Pine Games " << true;
        QTest::newRow("lower case") << "quiet pine games" << false;
        QTest::newRow("upper case") << "QUIET PINE GAMES" << false;
        QTest::newRow("missing letter") << "Quiet Pine Game" << false;
        QTest::newRow("empty") << "" << false;
    }
    void deleteConfirmation() {
        QFETCH(QString, typed);
        // The stored name has a leading space and matches only because it is trimmed as well.
        QTEST(deleteConfirmationMatches(typed, " Quiet Pine Games"), "matches");
    }

    // An empty or blank query matches. Otherwise the trimmed query is matched in part, without
    // regard to case, against the role, display name and email.
    void memberSearch() {
        const WorkspaceMemberModel m = memberRow("u3", "partner", "Deniz Kaya", "deniz.kaya@quietpine.games");
        for (const char* q : {"", "  ", "PARTNER", "deniz", "KAYA@quiet", " kaya "})
            QVERIFY2(memberMatches(m, q), q);
        // Words found in none of the three fields do not match.
        for (const char* q : {"owner", "ece", "gmail"}) QVERIFY2(!memberMatches(m, q), q);
    }

    // The right gates of the member list and the danger zone.
    void gates() {
        const WorkspaceModel owner = studioAs("owner");
        const WorkspaceModel partner = studioAs("partner");
        const WorkspaceModel manager = studioAs("member", managerPermissions());
        const WorkspaceModel plain = studioAs("member");
        const WorkspaceMemberModel ownerRow = memberRow("u1", "Owner");
        const WorkspaceMemberModel other = memberRow("u2", "lead");
        // The third argument is compared with the row's user id; neither the owner as u1 nor a
        // partner as u9 may edit the row whose role is "Owner".
        QVERIFY(!mayEditMember(owner, ownerRow, "u1"));
        QVERIFY(!mayEditMember(partner, ownerRow, "u9"));
        QVERIFY(mayEditMember(owner, other, "u1"));
        // A member with manageTeam may edit other rows, and a plain member may not.
        QVERIFY(mayEditMember(manager, other, "u9"));
        QVERIFY(!mayEditMember(plain, other, "u9"));
        QVERIFY(!mayEditMember(partner, other, "u2")); // one's own row

        // Deleting the studio needs the role to be exactly "owner", and that owner may not leave.
        // "Owner" may leave, as may a plain member, but only when the second argument is true.
        QVERIFY(mayDeleteStudio(owner));
        QVERIFY(!mayLeaveStudio(owner, true));
        QVERIFY(!mayDeleteStudio(studioAs("Owner"))); // exactly "owner"
        QVERIFY(mayLeaveStudio(studioAs("Owner"), true));
        QVERIFY(mayLeaveStudio(plain, true));
        QVERIFY(!mayLeaveStudio(plain, false));
        QVERIFY(!mayDeleteStudio(partner));
    }

    // The row mixes a numeric id, amounts of different JSON types and a changed timestamp to
    // exercise the conversions.
    void auditEntries() {
        const AuditEntry e = AuditEntry::fromMap(QJsonObject{
            {"id", 42},
            {"table_name", "expenses"},
            {"record_id", "r1"},
            {"action", "UPDATE"},
            {"changed_by", "u2"},
            {"changed_at", "2026-03-01T10:15:00+00:00"},
            {"old_data",
             QJsonObject{
                 {"description", "Sunucu"}, {"amount", 1200}, {"category", "software"}, {"created_at", "x"}}},
            {"new_data", QJsonObject{{"description", "Sunucu"},
                                     {"amount", "1500.00"},
                                     {"category", "hardware"},
                                     {"created_at", "y"}}}});
        // A numeric id is read back as the string "42".
        QCOMPARE(e.id, QString("42"));
        QCOMPARE(audit::recordTitle(e), QString("Sunucu"));
        // The amount is taken from the new data, where the string "1500.00" parses to 1500.
        QCOMPARE(audit::amountOf(e), std::optional<double>(1500));
        const auto money = [](double v) { return QString::number(v, 'f', 2); };
        // Changes are listed with Turkish field labels, with amounts passed through the given
        // formatter; created_at is left out, and the unchanged description gives no line.
        QCOMPARE(audit::changedFields(e, money),
                 (QStringList{"Tutar: 1200.00 → 1500.00", "Kategori: software → hardware"}));
        QCOMPARE(audit::actionLabel("DELETE"), QString("Sildi"));
        QCOMPARE(audit::kindLabel("employees"), QString("Çalışan"));

        AuditEntry same = e;
        same.newData.insert("amount", "1200.00");
        same.newData.insert("category", "software");
        // Amounts compare by value, so 1200 and "1200.00" count as equal.
        QVERIFY(audit::changedFields(same, money).isEmpty()); // only the timestamp differs

        AuditEntry gone = e;
        gone.action = "DELETE";
        gone.newData = {};
        gone.oldData = QJsonObject{{"description", ""}};
        // With an empty description, the title falls back to a label for the expenses table.
        QCOMPARE(audit::recordTitle(gone), QString("Gider kaydı"));
        // A delete with no new data lists no field changes.
        QVERIFY(audit::changedFields(gone, money).isEmpty());

        // fromMap throws when required fields are missing from the row.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 AuditEntry::fromMap(QJsonObject{{"id", 1}, {"action", "INSERT"}}));
    }
};

QTEST_GUILESS_MAIN(TstTeamAccess)
#include "tst_team_access.moc"
