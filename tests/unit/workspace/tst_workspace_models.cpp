/*
 * Tests the workspace domain models: permission sets derived from role names, permission maps read
 * with a role fallback, role labels and presentation values, parsing of workspace, member and
 * invitation rows with their defaults and MalformedRowError on wrongly typed fields, member names
 * and initials, and ISO date parsing. Rows are written as JSON with single quotes, and the json
 * helper turns them into QJsonObject. Permissions are compared through their compact JSON map, so
 * a failing comparison prints readable text. Most slots are QTest data-driven pairs: a _data table
 * of rows, read back with QFETCH or QTEST.
 */
#include "core/records/row_reader.h"
#include "features/workspace/domain/workspace_invitation_model.h"
#include "features/workspace/domain/workspace_member_model.h"
#include "features/workspace/domain/workspace_model.h"
#include "features/workspace/domain/workspace_permissions.h"
#include "features/workspace/domain/workspace_roles.h"

#include <QJsonDocument>
#include <QTest>

using namespace nv;

// WorkspacePermissions must be a registered metatype before QTest::addColumn<WorkspacePermissions>
// and QFETCH can use it as a column type in the tables below.
Q_DECLARE_METATYPE(nv::WorkspacePermissions)

namespace {

// Test rows are written with single quotes to keep them readable.
QJsonObject json(const char* text) {
    // Every single quote becomes a double quote, so a test row can never contain a literal
    // apostrophe inside a string value.
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &e);
    // qFatal stops the whole run on a broken fixture, so a typo cannot turn into an empty object
    // that a test then passes on.
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", text);
    // QJsonDocument::object() returns an empty object when the text is a JSON array, so rows must
    // be objects.
    return d.object();
}

QString describe(const WorkspacePermissions& p) {
    // The compact map text lists each permission key with its value, so a QCOMPARE failure shows
    // exactly which flags differ.
    return QString::fromUtf8(QJsonDocument(p.toMap()).toJson(QJsonDocument::Compact));
}

} // namespace

class TstWorkspaceModels : public QObject {
    Q_OBJECT
private slots:
    // Role matching ignores case (owner and OWNER are the same), Partner also maps to the full
    // set, and every role other than owner, partner and member falls to readOnly. That includes
    // lead, accountant, an unknown role and the empty string, so the accountant role does not get
    // the accountant() set.
    void fromRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<WorkspacePermissions>("expected");
        QTest::newRow("owner") << "owner" << WorkspacePermissions::full();
        QTest::newRow("OWNER") << "OWNER" << WorkspacePermissions::full();
        QTest::newRow("Partner") << "Partner" << WorkspacePermissions::full();
        QTest::newRow("member") << "member" << WorkspacePermissions::member();
        QTest::newRow("Member") << "Member" << WorkspacePermissions::member();
        QTest::newRow("lead") << "lead" << WorkspacePermissions::readOnly();
        QTest::newRow("accountant") << "accountant" << WorkspacePermissions::readOnly();
        QTest::newRow("viewer") << "viewer" << WorkspacePermissions::readOnly();
        QTest::newRow("custom") << "sound_designer" << WorkspacePermissions::readOnly();
        QTest::newRow("empty") << "" << WorkspacePermissions::readOnly();
    }
    // Comparing the describe() texts rather than the values makes a failure readable.
    void fromRole() {
        QFETCH(QString, role);
        QFETCH(WorkspacePermissions, expected);
        QCOMPARE(describe(WorkspacePermissions::fromRole(role)), describe(expected));
    }

    void namedSets() {
        // The sets as listed: createProject … manageTeam.
        const auto bits = [](const WorkspacePermissions& p) {
            return QList<bool>{p.createProject, p.editProject,  p.deleteProject, p.viewExpenses, p.addExpense,
                               p.deleteExpense, p.viewRevenues, p.addRevenue,    p.manageTeam};
        };
        QCOMPARE(bits(WorkspacePermissions::full()), QList<bool>(9, true));
        QCOMPARE(bits(WorkspacePermissions::member()),
                 (QList<bool>{true, true, false, true, true, false, true, false, false}));
        QCOMPARE(bits(WorkspacePermissions::readOnly()),
                 (QList<bool>{false, false, false, true, false, false, true, false, false}));
        QCOMPARE(bits(WorkspacePermissions::accountant()),
                 (QList<bool>{false, false, false, true, true, true, true, true, false}));
        QCOMPARE(bits(WorkspacePermissions::basic()),
                 (QList<bool>{false, false, false, true, true, false, false, false, false}));
    }

    // Only an empty object uses the fallback role. Any other object, even one holding nothing but
    // unknown keys, is read key by key: absent or null keys count as false, except view_expenses,
    // which stays true unless it is set to false. For example, {'manage_team': true} with owner
    // gives manageTeam plus viewExpenses, not the full set.
    void fromMap_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<WorkspacePermissions>("expected");
        QTest::newRow("empty, member") << "{}"
                                       << "member" << WorkspacePermissions::member();
        QTest::newRow("empty, owner") << "{}"
                                      << "owner" << WorkspacePermissions::full();
        QTest::newRow("empty, viewer") << "{}"
                                       << "viewer" << WorkspacePermissions::readOnly();
        // A default-constructed value has every flag off, as the "hiding expenses" row relies on.
        // The two flags are then set by hand.
        WorkspacePermissions onlyManage;
        onlyManage.manageTeam = true;
        onlyManage.viewExpenses = true;
        QTest::newRow("only manage_team") << "{'manage_team': true}"
                                          << "owner" << onlyManage;
        QTest::newRow("hiding expenses") << "{'view_expenses': false}"
                                         << "member" << WorkspacePermissions{};
        // add_expense is null and so ignored, view_expenses defaults on and view_revenues is set,
        // which together equal readOnly().
        QTest::newRow("nulls are missing") << "{'add_expense': null, 'view_revenues': true}"
                                           << "member" << WorkspacePermissions::readOnly();
        QTest::newRow("full map")
            << "{'create_project':true,'edit_project':true,'delete_project':true,"
               "'view_expenses':true,'add_expense':true,'delete_expense':true,'view_revenues':true,"
               "'add_revenue':true,'manage_team':true}"
            << "viewer" << WorkspacePermissions::full();
        // The unknown key makes the map non-empty, so the owner fallback is skipped and only the
        // default view_expenses remains.
        QTest::newRow("unknown keys only")
            << "{'fly': true}"
            << "owner" << WorkspacePermissions{}.copyWith({.viewExpenses = true});
    }
    void fromMap() {
        QFETCH(QString, map);
        QFETCH(QString, fallback);
        QFETCH(WorkspacePermissions, expected);
        QCOMPARE(describe(WorkspacePermissions::fromMap(json(map.toUtf8().constData()), fallback)),
                 describe(expected));
    }

    // A value that is not a JSON boolean throws instead of being coerced: the text 'true', the
    // number 1 and an object all fail.
    void fromMap_rejectsNonBooleans_data() {
        QTest::addColumn<QString>("map");
        QTest::newRow("text") << "{'manage_team': 'true'}";
        QTest::newRow("number") << "{'add_expense': 1}";
        QTest::newRow("object") << "{'view_expenses': {}}";
    }
    void fromMap_rejectsNonBooleans() {
        QFETCH(QString, map);
        // fromMap is called without a fallback role here, so the throw comes from the value check
        // and not from role handling.
        QVERIFY_THROWS_EXCEPTION(MalformedRowError,
                                 WorkspacePermissions::fromMap(json(map.toUtf8().constData())));
    }

    // Every set, including the all-false one, must write all nine keys as booleans. Because
    // view_expenses false is written out explicitly, reading it back does not bring back the
    // default-true flag. Because the map is never empty, the owner fallback is never applied on
    // the way back.
    void toMap_roundTripsEverySet() {
        for (const auto& p :
             {WorkspacePermissions::full(), WorkspacePermissions::member(), WorkspacePermissions::readOnly(),
              WorkspacePermissions::accountant(), WorkspacePermissions::basic(), WorkspacePermissions{}}) {
            const QJsonObject m = p.toMap();
            QCOMPARE(m.keys().size(), 9);
            for (const QString& k : WorkspacePermissions::keys())
                QVERIFY2(m.value(k).isBool(), qPrintable(k));
            QCOMPARE(WorkspacePermissions::fromMap(m, QStringLiteral("owner")), p);
        }
        // The keys use snake_case names such as delete_project, matching the keys fromMap reads.
        QCOMPARE(WorkspacePermissions::member().toMap().value("delete_project").toBool(), false);
        QCOMPARE(WorkspacePermissions::member().toMap().value("edit_project").toBool(), true);
    }

    // Fields not named in copyWith keep the base value. Naming a field with false still changes
    // it, as createProject going from true to false shows. Applying the opposite change restores
    // the base, and an empty copyWith is the identity.
    void copyWith_changesOnlyNamedFields() {
        const auto base = WorkspacePermissions::member();
        const auto changed = base.copyWith({.createProject = false, .deleteProject = true});
        QCOMPARE(changed.deleteProject, true);
        QCOMPARE(changed.createProject, false);
        QCOMPARE(changed.copyWith({.createProject = true, .deleteProject = false}), base);
        QCOMPARE(base.copyWith({}), base);
    }

    // Label lookup ignores case. lead and accountant have labels of their own even though their
    // permissions are readOnly, and the empty string and unknown roles get the viewer's label.
    void roleLabels_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("owner") << "owner"
                               << "Kurucu";
        QTest::newRow("OWNER") << "OWNER"
                               << "Kurucu";
        QTest::newRow("Partner") << "Partner"
                                 << "Ortak";
        QTest::newRow("lead") << "lead"
                              << "Proje Lideri";
        QTest::newRow("accountant") << "accountant"
                                    << "Muhasebeci";
        QTest::newRow("member") << "member"
                                << "Üye";
        QTest::newRow("Viewer") << "Viewer"
                                << "Gözlemci";
        QTest::newRow("empty") << ""
                               << "Gözlemci";
        QTest::newRow("custom") << "sound_designer"
                                << "Gözlemci";
    }
    void roleLabels() {
        QFETCH(QString, role);
        QFETCH(QString, label);
        QCOMPARE(getRoleLabelTr(role), label);
    }

    // Owner matching ignores case. lead has no values of its own and gets the same badge, banner
    // and icon as viewer.
    void rolePresentation_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<quint32>("badge");
        QTest::addColumn<quint32>("banner");
        QTest::addColumn<QString>("icon");
        // Each streamed value must have the column's exact type, so the colours are written as
        // unsigned literals for the quint32 columns.
        QTest::newRow("owner") << "owner" << 0xFFF59E0Bu << 0xFF8B5CF6u << "workspace_premium";
        QTest::newRow("Owner") << "Owner" << 0xFFF59E0Bu << 0xFF8B5CF6u << "workspace_premium";
        QTest::newRow("partner") << "partner" << 0xFF8B5CF6u << 0xFF059669u << "shield";
        QTest::newRow("member") << "MEMBER" << 0xFF3B82F6u << 0xFF2563EBu << "person";
        QTest::newRow("viewer") << "viewer" << 0xFF64748Bu << 0xFF64748Bu << "visibility";
        QTest::newRow("lead") << "lead" << 0xFF64748Bu << 0xFF64748Bu << "visibility";
    }
    void rolePresentation() {
        QFETCH(QString, role);
        QFETCH(quint32, badge);
        QFETCH(quint32, banner);
        QFETCH(QString, icon);
        QCOMPARE(roleBadgeColor(role), badge);
        QCOMPARE(roleBannerBadgeColor(role), banner);
        QCOMPARE(roleIconName(role), icon);
    }

    // With only an id, every other field takes its default: studio name, USD currency, member role
    // with member() permissions, zero balance, and a creation time of about now, checked within
    // five seconds.
    void workspace_defaultsAndTypes() {
        const auto w = WorkspaceModel::fromMap(json("{'id': 'w1'}"));
        QCOMPARE(w.studioName, QStringLiteral("Untitled Studio"));
        QCOMPARE(w.currencyCode, QStringLiteral("USD"));
        QCOMPARE(w.role, QStringLiteral("member"));
        QCOMPARE(w.permissions, WorkspacePermissions::member());
        QCOMPARE(w.startingBalance, 0.0);
        QVERIFY(qAbs(w.createdAt.secsTo(QDateTime::currentDateTime())) < 5);

        const auto v = WorkspaceModel::fromMap(
            json("{'id':'w2','studio_name':'Pixel','currency_code':'TRY','starting_balance':5000,"
                 "'created_at':'2025-03-04T05:06:07.123456+00:00','role':'owner'}"));
        // The integer 5000 in JSON is read as a double.
        QCOMPARE(v.startingBalance, 5000.0);
        QCOMPARE(v.role, QStringLiteral("owner"));
        // The microsecond fraction is kept to millisecond precision, so 123456 µs becomes 123 ms.
        QCOMPARE(v.createdAt.toUTC(), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 123), Qt::UTC));
    }

    // An explicit role argument replaces the row's role. isOwner and isPartner match the role
    // case-sensitively: "Partner" gets the full set through fromRole, but isPartner is false. An
    // owner passes every check whatever the stored map says. For other roles a non-empty stored
    // map decides, granting or removing rights, while an empty or null map falls back to the
    // role's defaults.
    void workspace_roleAndPermissions_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("role"); // the explicit argument; empty for none
        QTest::addColumn<bool>("isOwner");
        QTest::addColumn<bool>("isPartner");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("canAddExpense");
        QTest::addColumn<bool>("canDeleteExpense");
        QTest::addColumn<bool>("canAddRevenue");
        QTest::newRow("capital Partner: full set, but not partner")
            << "{'id':'w'}"
            << "Partner" << false << false << true << true << true << true;
        QTest::newRow("argument beats row role")
            << "{'id':'w','role':'owner'}"
            << "viewer" << false << false << false << false << false << false;
        QTest::newRow("row role without argument") << "{'id':'w','role':'partner'}"
                                                   << "" << false << true << true << true << true << true;
        QTest::newRow("owner passes despite a narrow map")
            << "{'id':'w','permissions':{'view_expenses':true}}"
            << "owner" << true << false << true << true << true << true;
        QTest::newRow("stored map grants more than the role")
            << "{'id':'w','permissions':{'manage_team':true,'add_revenue':true}}"
            << "viewer" << false << false << true << false << false << true;
        QTest::newRow("stored map takes rights away")
            << "{'id':'w','permissions':{'view_expenses':true}}"
            << "partner" << false << true << false << false << false << false;
        QTest::newRow("empty stored map: role defaults")
            << "{'id':'w','permissions':{}}"
            << "member" << false << false << false << true << false << false;
        QTest::newRow("null stored map: role defaults")
            << "{'id':'w','permissions':null}"
            << "partner" << false << true << true << true << true << true;
    }
    void workspace_roleAndPermissions() {
        QFETCH(QString, row);
        QFETCH(QString, role);
        const auto w = WorkspaceModel::fromMap(json(row.toUtf8().constData()),
                                               role.isEmpty() ? std::nullopt : std::optional(role));
        QTEST(w.isOwner(), "isOwner");
        QTEST(w.isPartner(), "isPartner");
        QTEST(w.canManage(), "canManage");
        QTEST(w.canAddExpense(), "canAddExpense");
        QTEST(w.canDeleteExpense(), "canDeleteExpense");
        QTEST(w.canAddRevenue(), "canAddRevenue");
    }

    // Ids must be present and be strings. Optional fields of the wrong type throw rather than
    // falling back to defaults: a text balance, a permissions list, a numeric name or status. An
    // unparseable created_at throws here even though parseIsoDateTime itself only returns an
    // invalid value. Members need workspace_id and user_id, and pending invitations need
    // invitation_id and workspace_id.
    void malformedRows_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::newRow("studio without id") << "workspace"
                                           << "{'studio_name':'x'}";
        QTest::newRow("studio numeric id") << "workspace"
                                           << "{'id':5}";
        QTest::newRow("studio balance as text") << "workspace"
                                                << "{'id':'w','starting_balance':'10'}";
        QTest::newRow("studio bad date") << "workspace"
                                         << "{'id':'w','created_at':'yesterday'}";
        QTest::newRow("studio permissions list") << "workspace"
                                                 << "{'id':'w','permissions':[]}";
        QTest::newRow("studio name number") << "workspace"
                                            << "{'id':'w','studio_name':3}";
        QTest::newRow("member without workspace") << "member"
                                                  << "{'id':'m','user_id':'u'}";
        QTest::newRow("member without user") << "member"
                                             << "{'id':'m','workspace_id':'w'}";
        QTest::newRow("member name number") << "member"
                                            << "{'id':'m','user_id':'u','workspace_id':'w','display_name':7}";
        QTest::newRow("invitation without workspace") << "invitation"
                                                      << "{'id':'i'}";
        QTest::newRow("invitation status number") << "invitation"
                                                  << "{'id':'i','workspace_id':'w','status':1}";
        QTest::newRow("pending without studio id") << "pending"
                                                   << "{'invitation_id':'i'}";
        QTest::newRow("pending without id") << "pending"
                                            << "{'workspace_id':'w'}";
    }
    void malformedRows() {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        const QJsonObject o = json(row.toUtf8().constData());
        // Any kind other than workspace, member and invitation goes to UserPendingInvitation.
        if (kind == u"workspace") QVERIFY_THROWS_EXCEPTION(MalformedRowError, WorkspaceModel::fromMap(o));
        else if (kind == u"member")
            QVERIFY_THROWS_EXCEPTION(MalformedRowError, WorkspaceMemberModel::fromMap(o));
        else if (kind == u"invitation")
            QVERIFY_THROWS_EXCEPTION(MalformedRowError, WorkspaceInvitationModel::fromMap(o));
        else QVERIFY_THROWS_EXCEPTION(MalformedRowError, UserPendingInvitation::fromMap(o));
    }

    // The name is taken from display_name, then full_name, then name, trimmed. A blank value or
    // the placeholder "User", in any case, is skipped. Next comes the e-mail's local part, split
    // on dots, underscores and hyphens, with each word's first letter raised and inner capitals
    // kept. An e-mail without @ is used whole and unchanged, and a local part made only of
    // separators is kept as it is. Otherwise the Turkish placeholder is used. user_email wins over
    // email, and an e-mail equal to "user" in any case is cleared.
    void memberNames_data() {
        QTest::addColumn<QString>("fields"); // JSON members added to a valid row
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("effectiveName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("name from dotted local part") << "'user_email':'jane.doe-smith@studio.io'"
                                                     << "jane.doe-smith@studio.io"
                                                     << "Jane Doe Smith"
                                                     << "Jane Doe Smith"
                                                     << "JD";
        QTest::newRow("placeholder e-mail, no name") << "'email':'USER'"
                                                     << ""
                                                     << "Stüdyo Üyesi"
                                                     << "Stüdyo Üyesi"
                                                     << "SÜ";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "Stüdyo Üyesi"
                                        << "Stüdyo Üyesi"
                                        << "SÜ";
        QTest::newRow("trimmed display name") << "'display_name':'  Ayşe Örnek ','user_email':'a@b.c'"
                                              << "a@b.c"
                                              << "Ayşe Örnek"
                                              << "Ayşe Örnek"
                                              << "AÖ";
        QTest::newRow("name placeholder falls to e-mail")
            << "'display_name':'User','user_email':'ali_veli@x.com'"
            << "ali_veli@x.com"
            << "Ali Veli"
            << "Ali Veli"
            << "AV";
        QTest::newRow("null display name, full name used")
            << "'display_name':null,'full_name':'studio','email':'s@x'"
            << "s@x"
            << "studio"
            << "studio"
            << "S";
        QTest::newRow("name key last") << "'name':'Deniz Kaya'"
                                       << ""
                                       << "Deniz Kaya"
                                       << "Deniz Kaya"
                                       << "DK";
        QTest::newRow("user_email wins over email") << "'user_email':'first@x.com','email':'second@x.com'"
                                                    << "first@x.com"
                                                    << "First"
                                                    << "First"
                                                    << "F";
        QTest::newRow("e-mail without @") << "'email':'bob'"
                                          << "bob"
                                          << "bob"
                                          << "bob"
                                          << "B";
        QTest::newRow("local part of separators only") << "'email':'._-@x.com'"
                                                       << "._-@x.com"
                                                       << "._-"
                                                       << "._-"
                                                       << ".";
        QTest::newRow("keeps inner capitals") << "'email':'mcDonald.van_dijk@x.com'"
                                              << "mcDonald.van_dijk@x.com"
                                              << "McDonald Van Dijk"
                                              << "McDonald Van Dijk"
                                              << "MV";
        QTest::newRow("blank name and placeholder e-mail") << "'display_name':'   ','user_email':'user'"
                                                           << ""
                                                           << "Stüdyo Üyesi"
                                                           << "Stüdyo Üyesi"
                                                           << "SÜ";
    }
    void memberNames() {
        QFETCH(QString, fields);
        // Every row starts from the three required ids. Extra fields are appended after a comma
        // only when there are any, so the JSON stays valid.
        QString row = QStringLiteral("{'id':'m1','user_id':'u1','workspace_id':'w1'");
        if (!fields.isEmpty()) row += u',' + fields;
        row += u'}';
        const auto m = WorkspaceMemberModel::fromMap(json(row.toUtf8().constData()));
        QTEST(m.email, "email");
        QTEST(m.displayName, "displayName");
        QTEST(m.effectiveName(), "effectiveName");
        QTEST(m.initials(), "initials");
    }

    // Words are split on any whitespace, including tabs and repeated spaces. Only the first
    // letters of the first two words are kept, uppercased with Unicode case mapping (ş becomes Ş).
    // An empty name gives empty initials.
    void memberInitialsOfPlainValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "Ayşe Örnek"
                                   << "AÖ";
        QTest::newRow("one word") << "studio"
                                  << "S";
        QTest::newRow("three words") << "ali  veli deli"
                                     << "AV";
        QTest::newRow("tabs") << "\tşule\tçelik "
                              << "ŞÇ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void memberInitialsOfPlainValues() {
        QFETCH(QString, name);
        QTEST(nameInitials(name), "initials");
    }

    // The viewer's stored map grants addExpense, and viewExpenses comes from its default. A row
    // with no role gets member and member(). A partner with an empty map gets full().
    void memberRoleAndPermissions() {
        const auto m = WorkspaceMemberModel::fromMap(json("{'id':'m','user_id':'u','workspace_id':'w','role':"
                                                          "'viewer','permissions':{'add_expense':true}}"));
        QCOMPARE(m.role, QStringLiteral("viewer"));
        QCOMPARE(m.permissions, WorkspacePermissions{}.copyWith({.viewExpenses = true, .addExpense = true}));
        const auto d = WorkspaceMemberModel::fromMap(json("{'id':'m','user_id':'u','workspace_id':'w'}"));
        QCOMPARE(d.role, QStringLiteral("member"));
        QCOMPARE(d.permissions, WorkspacePermissions::member());
        const auto e = WorkspaceMemberModel::fromMap(
            json("{'id':'m','user_id':'u','workspace_id':'w','role':'partner','permissions':{}}"));
        QCOMPARE(e.permissions, WorkspacePermissions::full());
    }

    // An invitation with only ids gets an empty e-mail and the member role. A permissions object
    // holding an unknown non-boolean key does not make the row fail.
    void invitationRecords() {
        const auto i = WorkspaceInvitationModel::fromMap(json("{'id':'i','workspace_id':'w'}"));
        QCOMPARE(i.email, QString());
        QCOMPARE(i.role, QStringLiteral("member"));
        const auto j =
            WorkspaceInvitationModel::fromMap(json("{'id':'i','workspace_id':'w','status':'pending','email':'"
                                                   "a@b.c','role':'partner','permissions':{'x':1}}"));
        QCOMPARE(j.email, QStringLiteral("a@b.c"));
        QCOMPARE(j.role, QStringLiteral("partner"));

        // Pending invitations default the studio name, the inviter and the role when those fields
        // are missing. An extra currency_code field is accepted.
        const auto p = UserPendingInvitation::fromMap(json("{'invitation_id':'i','workspace_id':'w'}"));
        QCOMPARE(p.studioName, QStringLiteral("Studio"));
        QCOMPARE(p.invitedByEmail, QStringLiteral("Teammate"));
        QCOMPARE(p.role, QStringLiteral("member"));
        const auto q = UserPendingInvitation::fromMap(
            json("{'invitation_id':'i','workspace_id':'w','studio_name':'Pixel','invited_by_email':'o@x','"
                 "role':'viewer','currency_code':'EUR'}"));
        QCOMPARE(q.studioName, QStringLiteral("Pixel"));
        QCOMPARE(q.invitedByEmail, QStringLiteral("o@x"));
        QCOMPARE(q.role, QStringLiteral("viewer"));
    }

    // The parser accepts a T or a space separator, offsets written as Z, +HH:MM, +HH or +HHMM, and
    // fractions of one to six digits reduced to milliseconds. Text that is not ISO gives an
    // invalid QDateTime instead of throwing.
    void isoDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime t(QDate(2025, 6, 1), QTime(10, 0, 0), Qt::UTC);
        QTest::newRow("Z") << "2025-06-01T10:00:00Z" << t;
        QTest::newRow("micro, long offset") << "2025-06-01T13:00:00.000000+03:00" << t;
        QTest::newRow("space, short offset") << "2025-06-01 10:00:00+00" << t;
        QTest::newRow("fraction rounded to ms") << "2025-06-01 10:00:00.5+00" << t.addMSecs(500);
        QTest::newRow("compact offset") << "2025-06-01T12:00:00+0200" << t;
        QTest::newRow("garbage") << "01/06/2025" << QDateTime();
    }
    void isoDates() {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const QDateTime d = rows::parseIsoDateTime(text);
        // Validity is compared first, and times are compared in UTC only when a valid result is
        // expected.
        QCOMPARE(d.isValid(), utc.isValid());
        if (utc.isValid()) QCOMPARE(d.toUTC(), utc);
    }
};

// Runs under a QCoreApplication without a GUI. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstWorkspaceModels)
#include "tst_workspace_models.moc"
