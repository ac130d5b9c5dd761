/*
 * Checks the dropdown options stack: the built-in defaults, reading single options from maps, the
 * order in which DropdownOptionsRepository consults the backend, the local settings file and the
 * defaults, the studio-independent currency entry, and edits made through
 * StudioDropdownOptionsNotifier. FakeRemote keeps the backend table in a hash keyed by studio and
 * type, and Fixture wires it and a temporary INI file into one repository. Asynchronous calls are
 * driven to completion with QCoro::waitFor, and notifier loads are awaited with QTRY_VERIFY before
 * any state is compared.
 */
#include "core/records/row_reader.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nv;
using namespace std::chrono_literals;

namespace {

// A backend table held in memory; it can fail or answer slowly.
class FakeRemote : public DropdownOptionsRemote {
public:
    QHash<QString, QJsonValue> rows; // "<studio>/<key>" -> options
    // When set, fetch throws after any delay, so the repository sees a backend failure rather than
    // a missing row.
    bool failFetch = false;
    // A positive delay makes each fetch wait on a timer, which keeps the notifier loading long
    // enough to act during the load.
    std::chrono::milliseconds delay{0};
    int upserts = 0;

    // A missing key yields nullopt, and a present key yields its stored value even when that value
    // is an empty array. The delay runs before the failure check, so a slow failing fetch still
    // waits.
    QCoro::Task<std::optional<QJsonValue>> fetch(QString ws, QString key) override {
        if (delay.count() > 0) {
            QTimer t;
            t.start(delay);
            co_await t;
        }
        if (failFetch) throw std::runtime_error("relation \"studio_dropdown_options\" does not exist");
        const QString k = ws + '/' + key;
        if (!rows.contains(k)) co_return std::nullopt;
        co_return rows.value(k);
    }
    // Each upsert replaces the whole list for that studio and type.
    QCoro::Task<> upsert(QString ws, QString key, QJsonArray options) override {
        ++upserts;
        rows.insert(ws + '/' + key, options);
        co_return;
    }
};

CustomDropdownOption option(const QString& id, const QString& label) {
    CustomDropdownOption o;
    o.id = id;
    o.label = label;
    return o;
}

// Compares option lists by id order only; labels and flags are ignored.
QStringList ids(const OptionList& l) {
    QStringList out;
    for (const auto& o : l) out << o.id;
    return out;
}

// Members are initialised in declaration order: dir must exist before settings takes a file path
// inside it, and repo is built from the remote and settings made just before it. Destruction runs
// in reverse, so the repository goes before its stores.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    DropdownOptionsRepository repo{remote, settings};

    void setLocal(const QString& key, const QString& json) { settings->setValue(key, json); }
    // Blocks until the repository's coroutine finishes, so each check reads a completed result.
    OptionList get(DropdownType t, const QString& ws) { return QCoro::waitFor(repo.getOptions(t, ws)); }
};

// A fixed studio id used as the prefix of remote keys and inside the local keys.
const QString kStudio = QStringLiteral("5d0c6b1e-1111-4222-8333-444455556666");

} // namespace

class TstDropdownOptions : public QObject {
    Q_OBJECT
private slots:
    // For each of the 8 types, the defaults have a fixed count and first entry and are all flagged
    // isDefault.
    void defaults_of_every_kind() {
        const QList<std::tuple<DropdownType, int, QString, QString>> expected = {
            {DropdownType::projectStatus, 4, "In Development", "Geliştirme Aşamasında"},
            {DropdownType::expenseCategory, 10, "software", "Yazılım ve Lisanslar"},
            {DropdownType::expensePaymentMethod, 6, "Credit Card", "Kredi Kartı"},
            {DropdownType::revenueSource, 12, "steam", "Steam Satışları ve Gelirleri"},
            {DropdownType::employeeDepartment, 7, "Engineering", "Yazılım & Motor"},
            {DropdownType::employeeWorkType, 4, "full_time", "Tam Zamanlı"},
            {DropdownType::currency, 7, "USD", "USD ($) - US Dollar / Amerikan Doları"},
            {DropdownType::rolePermissionPreset, 5, "partner", "Kurucu Ortak (Tam Yönetici Erişimi)"},
        };
        QCOMPARE(allDropdownTypes().size(), 8);
        for (const auto& [type, count, firstId, firstLabel] : expected) {
            const OptionList l = DefaultDropdownOptions::getDefaults(type);
            QCOMPARE(l.size(), count);
            QCOMPARE(l.first().id, firstId);
            QCOMPARE(l.first().label, firstLabel);
            for (const auto& o : l) QVERIFY(o.isDefault);
            // Every default survives its own map form.
            QCOMPARE(optionsFromJson(optionsToJson(l)), l);
        }
        // Type keys are the names used in remote keys, and type labels are fixed display text.
        QCOMPARE(dropdownTypeKey(DropdownType::rolePermissionPreset), QString("role_permission_preset"));
        QCOMPARE(dropdownTypeLabel(DropdownType::currency), QString("Para Birimi (Currency)"));
        const auto currencies = DefaultDropdownOptions::getDefaults(DropdownType::currency);
        // Index 5 of the currency defaults carries a code, and the presets at indexes 1 to 3 carry
        // a stored role or a permission set from WorkspacePermissions.
        QCOMPARE(currencies.at(5).code, std::optional<QString>("CA$"));
        const auto presets = DefaultDropdownOptions::getDefaults(DropdownType::rolePermissionPreset);
        QCOMPARE(presets.at(1).defaultRole, std::optional<QString>("member")); // lead stores member
        QCOMPARE(presets.at(2).permissions, std::optional(WorkspacePermissions::accountant()));
        QCOMPARE(presets.at(3).permissions, std::optional(WorkspacePermissions::basic()));
    }

    void from_map_rules() {
        // A numeric id becomes its text, and a non-integral colour value is dropped, so color()
        // returns its fallback. gamepad maps to a different icon name.
        const auto o = CustomDropdownOption::fromMap(
            QJsonObject{{"id", 42}, {"label", "Kırk iki"}, {"color_value", 1.5}, {"icon_name", "gamepad"}});
        QCOMPARE(o.id, QString("42"));
        QCOMPARE(o.colorValue, std::nullopt); // a real number is not a colour
        QCOMPARE(o.color(), 0xFF6366F1u);
        QCOMPARE(o.icon(), QString("sports_esports_rounded"));
        QVERIFY(!o.isDefault);
        QVERIFY(!o.toMap().contains("code")); // absent fields are not written

        // An integral colour value given as a JSON double is kept and read back as the same
        // unsigned value.
        const auto colored = CustomDropdownOption::fromMap(QJsonObject{{"color_value", 4293467747.0}});
        QCOMPARE(colored.color(), 4293467747u);

        // With no icon_name the icon is circle; "more" maps to circle_outlined, and its ligature
        // text differs from that icon name.
        QCOMPARE(CustomDropdownOption::fromMap({}).icon(), QString("circle"));
        QCOMPARE(CustomDropdownOption::fromMap({{"icon_name", "more"}}).icon(), QString("circle_outlined"));
        QCOMPARE(CustomDropdownOption::fromMap({{"icon_name", "more"}}).iconLigature(),
                 QString("radio_button_unchecked"));

        // A non-boolean "is_default" makes the option (and so its list) unreadable.
        QVERIFY_THROWS_EXCEPTION(MalformedRowError,
                                 CustomDropdownOption::fromMap({{"id", "x"}, {"is_default", "yes"}}));
        // Permissions maps are read with "member" as the fallback role.
        const auto p = CustomDropdownOption::fromMap({{"permissions", QJsonObject{}}});
        QCOMPARE(p.permissions, std::optional(WorkspacePermissions::member()));
    }

    // Rows vary the backend answer and the local entry for employee work types and give the ids
    // expected; localRefreshed marks the case where the backend row is written back to settings.
    void load_order_data() {
        QTest::addColumn<QString>("backend"); // "row", "none", "fail", "empty"
        QTest::addColumn<QString>("local");   // JSON text or "" for no entry
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("localRefreshed");
        const QString localJson = R"([{"id":"local","label":"L","is_default":false}])";
        // The fallback order is a non-empty backend row, then a readable non-empty local list,
        // then the four defaults. A missing row, a failing fetch and an empty array all fall
        // through to local.
        QTest::newRow("backend row wins over local") << "row" << localJson << QStringList{"remote"} << true;
        QTest::newRow("no row: local serves") << "none" << localJson << QStringList{"local"} << false;
        QTest::newRow("backend failing: local serves")
            << "fail" << localJson << QStringList{"local"} << false;
        QTest::newRow("empty backend array: local") << "empty" << localJson << QStringList{"local"} << false;
        QTest::newRow("nothing anywhere: defaults")
            << "none"
            << "" << QStringList{"full_time", "part_time", "contractor", "intern"} << false;
        // Local text that is not JSON, an empty array, or a list with a non-boolean is_default all
        // count as no local entry.
        QTest::newRow("invalid local JSON: defaults")
            << "fail"
            << "{not json" << QStringList{"full_time", "part_time", "contractor", "intern"} << false;
        QTest::newRow("empty local array counts as missing")
            << "none"
            << "[]" << QStringList{"full_time", "part_time", "contractor", "intern"} << false;
        QTest::newRow("unreadable local list (bad is_default)")
            << "none"
            << R"([{"id":"x","is_default":1}])"
            << QStringList{"full_time", "part_time", "contractor", "intern"} << false;
    }
    void load_order() {
        QFETCH(QString, backend);
        QFETCH(QString, local);
        QFETCH(QStringList, expected);
        QFETCH(bool, localRefreshed);
        Fixture f;
        const auto type = DropdownType::employeeWorkType;
        // The settings key comes from localKey, so the test writes exactly where the repository
        // reads.
        const QString key = DropdownOptionsRepository::localKey(type, kStudio);
        if (!local.isEmpty()) f.setLocal(key, local);
        // The remote row key is the studio id, a slash and the type key employee_work_type.
        if (backend == "row")
            f.remote->rows.insert(kStudio + "/employee_work_type",
                                  QJsonArray{QJsonObject{{"id", "remote"}, {"label", "R"}}});
        if (backend == "empty") f.remote->rows.insert(kStudio + "/employee_work_type", QJsonArray{});
        f.remote->failFetch = backend == "fail";
        QCOMPARE(ids(f.get(type, kStudio)), expected);
        // Write-back to settings is checked only when a backend row won.
        if (localRefreshed) QVERIFY(f.settings->value(key).toString().contains("remote"));
    }

    // Saving currency options writes the remote row and also the global local entry, which both an
    // empty studio id and a studio with no list of its own then read.
    void currency_global_entry() {
        Fixture f;
        // Before any studio exists the sign-up form reads the global entry.
        QCoro::waitFor(f.repo.saveOptions({option("CHF", "CHF")}, DropdownType::currency, kStudio));
        QVERIFY(f.settings->contains("custom_dropdown_opts_global_currency"));
        QCOMPARE(f.remote->rows.value(kStudio + "/currency").toArray().size(), 1);
        QCOMPARE(ids(f.get(DropdownType::currency, "")), QStringList{"CHF"});
        // Another studio without its own list falls back to the global one.
        QCOMPARE(ids(f.get(DropdownType::currency, "other-studio")), QStringList{"CHF"});
        // A studio id made only of spaces also maps to the global key, so it is treated like an
        // empty id.
        QCOMPARE(DropdownOptionsRepository::localKey(DropdownType::currency, "  "),
                 QString("custom_dropdown_opts_global_currency"));
    }

    // Edits match ids without regard to case: adding FULL_TIME replaces full_time in its place, an
    // update can rename an id, and deleting by a lowercase id removes a mixed-case entry.
    void notifier_operations() {
        Fixture f;
        state::Value<QString> studio(kStudio);
        // The no-op deleter lets the notifier hold the Fixture's repository through a shared_ptr
        // without deleting a member it does not own.
        state::Value<std::shared_ptr<DropdownOptionsRepository>> repo(
            std::shared_ptr<DropdownOptionsRepository>(&f.repo, [](auto*) {}));
        StudioDropdownOptionsNotifier n(studio, repo);
        // The notifier starts loading on construction, and waiting for it to finish keeps the
        // edits from racing the initial load.
        QTRY_VERIFY(!n.isLoading());
        const auto type = DropdownType::employeeWorkType;

        // Same id in another letter case replaces the entry.
        QVERIFY(QCoro::waitFor(n.addOption(type, option("FULL_TIME", "Tam"))));
        QCOMPARE(ids(n.options(type)), (QStringList{"FULL_TIME", "part_time", "contractor", "intern"}));
        QVERIFY(QCoro::waitFor(n.addOption(type, option("remote_only", "Uzaktan"))));
        QCOMPARE(n.options(type).size(), 5);
        // Renaming an id replaces the entry in place.
        QVERIFY(QCoro::waitFor(n.updateOption(type, "part_time", option("half_time", "Yarım"))));
        QCOMPARE(ids(n.options(type)).at(1), QString("half_time"));
        // The change reached both stores.
        QVERIFY(f.settings->value(DropdownOptionsRepository::localKey(type, kStudio))
                    .toString()
                    .contains("half_time"));
        QVERIFY(f.remote->rows.value(kStudio + "/employee_work_type").toArray().size() == 5);
        // Deleting every entry restores the defaults.
        for (const QString& id : ids(n.options(type)))
            QVERIFY(QCoro::waitFor(n.deleteOption(type, id.toLower())));
        QCOMPARE(n.options(type), DefaultDropdownOptions::getDefaults(type));
        QVERIFY(QCoro::waitFor(n.addOption(type, option("x", "X"))));
        // resetToDefaults drops the added x and returns exactly the default table.
        QVERIFY(QCoro::waitFor(n.resetToDefaults(type)));
        QCOMPARE(n.options(type), DefaultDropdownOptions::getDefaults(type));
    }

    // Because each read is delayed, addOption is called while isLoading is still true and options
    // still show the defaults. The edit must wait for the studio's list, so the backend ends up
    // with three entries.
    void change_during_load_waits_for_the_studio_list() {
        Fixture f;
        f.remote->rows.insert(kStudio + "/revenue_source",
                              QJsonArray{QJsonObject{{"id", "steam"}, {"label", "Steam"}},
                                         QJsonObject{{"id", "itch"}, {"label", "itch.io"}}});
        f.remote->delay = 20ms; // each of the eight reads
        state::Value<QString> studio(kStudio);
        state::Value<std::shared_ptr<DropdownOptionsRepository>> repo(
            std::shared_ptr<DropdownOptionsRepository>(&f.repo, [](auto*) {}));
        StudioDropdownOptionsNotifier n(studio, repo);
        QVERIFY(n.isLoading());
        QCOMPARE(n.options(DropdownType::revenueSource),
                 DefaultDropdownOptions::getDefaults(DropdownType::revenueSource));
        QVERIFY(QCoro::waitFor(n.addOption(DropdownType::revenueSource, option("gog", "GOG"))));
        // The studio's list plus the change, never "defaults + change".
        QCOMPARE(ids(n.options(DropdownType::revenueSource)), (QStringList{"steam", "itch", "gog"}));
        QCOMPARE(f.remote->rows.value(kStudio + "/revenue_source").toArray().size(), 3);
    }

    // Changing the studio value starts a new load: studio a has no rows and shows the 4 default
    // project statuses, then studio b shows its single backend entry.
    void studio_change_reloads() {
        Fixture f;
        f.remote->rows.insert("b/project_status",
                              QJsonArray{QJsonObject{{"id", "Alpha"}, {"label", "Alfa"}}});
        state::Value<QString> studio("a");
        state::Value<std::shared_ptr<DropdownOptionsRepository>> repo(
            std::shared_ptr<DropdownOptionsRepository>(&f.repo, [](auto*) {}));
        StudioDropdownOptionsNotifier n(studio, repo);
        QTRY_VERIFY(!n.isLoading());
        QCOMPARE(n.options(DropdownType::projectStatus).size(), 4);
        studio.set("b");
        QTRY_VERIFY(!n.isLoading());
        QCOMPARE(ids(n.options(DropdownType::projectStatus)), QStringList{"Alpha"});
    }
};

QTEST_GUILESS_MAIN(TstDropdownOptions)
#include "tst_dropdown_options.moc"
