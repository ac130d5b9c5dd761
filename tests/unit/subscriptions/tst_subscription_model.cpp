/*
 * Checks the subscription model from end to end: reading and writing backend rows, monthly cost
 * figures, billing-date arithmetic, the summary totals, tool-name suggestions with their Turkish
 * category labels, and list filtering. Test rows are written as JSON with single quotes and turned
 * into objects by json(). row() wraps extra fields around a minimal valid record, while sub()
 * builds models directly without parsing. Every date-dependent check passes its own today, and one
 * case switches the process time zone to show that day counts do not depend on it.
 */
#include "core/records/row_reader.h"
#include "features/subscriptions/domain/subscription_model.h"
#include "features/subscriptions/domain/tool_suggestion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <time.h>

using namespace nv;

namespace {

// Swaps every single quote for a double quote before parsing, so test JSON can sit inside C++
// strings. A parse error aborts the whole run through qFatal instead of failing a single test.
QJsonObject json(const QString& text) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'), &e);
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", qPrintable(text));
    return d.object();
}

// Starts from id s1, workspace w1 and start date 31 Jan 2025. Extra is appended after a comma
// inside the braces, and an empty extra leaves the base object unchanged.
QJsonObject row(const QString& extra) {
    QString body = QStringLiteral("{'id':'s1','workspace_id':'w1','start_date':'2025-01-31'");
    if (!extra.isEmpty()) body += u',' + extra;
    return json(body + u'}');
}

// Unlike row(), this builds the model directly and skips fromMap. shared holds project ids, and an
// empty list makes the subscription studio overhead in the cost checks.
SubscriptionModel sub(const QString& id, double amount, const QString& cycle, const QDate& start,
                      QStringList shared = {}, const QString& name = "Tool") {
    SubscriptionModel s;
    s.id = id;
    s.workspaceId = "w1";
    s.name = name;
    s.amount = amount;
    s.billingCycle = cycle;
    s.startDate = QDateTime(start, QTime(0, 0));
    s.sharedAcrossProjects = std::move(shared);
    return s;
}

// Reduces a filtered list to its ids in order, so results compare as plain string lists.
QStringList ids(const QList<SubscriptionModel>& list) {
    QStringList out;
    for (const auto& s : list) out << s.id;
    return out;
}

} // namespace

class TstSubscriptionModel : public QObject {
    Q_OBJECT
private slots:
    void fromMap() {
        // With only the required fields present, fromMap fills name, cycle and amount with
        // fallbacks and keeps the given project-name map as it is.
        const SubscriptionModel s = SubscriptionModel::fromMap(row({}), {{"p1", "Star Forge"}});
        QCOMPARE(s.name, "Untitled Subscription");
        QCOMPARE(s.billingCycle, "monthly");
        QCOMPARE(s.amount, 0.0);
        QCOMPARE(s.startDate.date(), QDate(2025, 1, 31));
        QVERIFY(s.sharedAcrossProjects.isEmpty());
        QCOMPARE(s.projectNames.value("p1"), "Star Forge");

        // A numeric string amount is converted to a number. shared_across_projects given as a
        // plain string yields an empty list, and array items that are numbers become their text,
        // so 2 reads as "2".
        QCOMPARE(SubscriptionModel::fromMap(row("'amount':'49.99'")).amount, 49.99);
        QCOMPARE(SubscriptionModel::fromMap(row("'shared_across_projects':'p1'")).sharedAcrossProjects,
                 QStringList{});
        QCOMPARE(SubscriptionModel::fromMap(row("'shared_across_projects':['p1',2]")).sharedAcrossProjects,
                 (QStringList{"p1", "2"}));
    }

    // Each row breaks one rule that fromMap enforces: a missing id, a name or cycle that is not a
    // string, a start date that does not parse, or an amount string that is not a number.
    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << "{'workspace_id':'w1'}";
        QTest::newRow("numeric name") << "{'id':'s','workspace_id':'w1','name':1}";
        QTest::newRow("numeric cycle") << "{'id':'s','workspace_id':'w1','billing_cycle':12}";
        QTest::newRow("bad start") << "{'id':'s','workspace_id':'w1','start_date':'Ocak'}";
        QTest::newRow("amount not a number") << "{'id':'s','workspace_id':'w1','amount':'bedava'}";
    }
    void malformed() {
        QFETCH(QString, text);
        // fromMap reports these cases as MalformedRowError, instead of filling fallbacks as it
        // does for absent optional fields.
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, SubscriptionModel::fromMap(json(text)));
    }

    void toMap() {
        SubscriptionModel s = sub("s1", 600, "yearly", QDate(2025, 2, 3), {"p1", "p2"}, "Unity Pro");
        s.startDate = QDateTime(QDate(2025, 2, 3), QTime(22, 15));
        // toMap leaves out id, and QJsonObject lists its keys in sorted order, which fixes the
        // expected list. The 22:15 time is dropped, so start_date carries only the date.
        const QJsonObject m = s.toMap();
        QCOMPARE(m.keys(), (QStringList{"amount", "billing_cycle", "name", "shared_across_projects",
                                        "start_date", "workspace_id"}));
        QCOMPARE(m.value("start_date").toString(), "2025-02-03");
        QCOMPARE(m.value("shared_across_projects").toArray().size(), 2);
        QCOMPARE(m.value("billing_cycle").toString(), "yearly");
    }

    // perProject is the monthly equivalent divided by the split count. In these rows the split
    // count is 1 when no projects are given, so overhead carries its full monthly cost.
    void costs_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<int>("projects");
        QTest::addColumn<double>("monthly");
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("perProject");
        // 1200 a year is 100 a month, which shared by three projects is 100/3 each.
        QTest::newRow("yearly shared by three") << 1200.0 << "yearly" << 3 << 100.0 << 3 << 100.0 / 3;
        QTest::newRow("yearly overhead") << 1200.0 << "yearly" << 0 << 100.0 << 1 << 100.0;
        // The cycle is matched without regard to case.
        QTest::newRow("YEARLY") << 1200.0 << "YEARLY" << 0 << 100.0 << 1 << 100.0;
        // A weekly cycle is not scaled: 30 stays 30 a month, which is 15 each across two projects.
        QTest::newRow("weekly is monthly") << 30.0 << "weekly" << 2 << 30.0 << 2 << 15.0;
        QTest::newRow("monthly") << 49.0 << "monthly" << 1 << 49.0 << 1 << 49.0;
    }
    void costs() {
        QFETCH(double, amount);
        QFETCH(QString, cycle);
        QFETCH(int, projects);
        QFETCH(double, monthly);
        QFETCH(int, split);
        QFETCH(double, perProject);
        QStringList shared;
        // The project ids p0, p1 and so on are generated only for their count, and the checks
        // never look at their names.
        for (int i = 0; i < projects; ++i) shared << QStringLiteral("p%1").arg(i);
        const auto s = sub("s", amount, cycle, QDate(2025, 1, 1), shared);
        QCOMPARE(s.monthlyEquivalent(), monthly);
        QCOMPARE(s.splitCount(), split);
        QCOMPARE(s.isStudioOverhead(), projects == 0);
        QCOMPARE(s.costPerProjectMonthly(), perProject);
    }

    // Covers month-end clamping, leap years, year rollover, renewals today, start days, future
    // starts and daylight-saving weeks. Each row gives the expected next date, day count and
    // started flag.
    void billing_data() {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("started");
        // Day 31 clamps to 28 Feb, and the following renewal goes back to 31 Mar, so each date is
        // derived from the start day. In April the day clamps to 30.
        QTest::newRow("31 Jan -> 28 Feb")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 2, 10) << QDate(2025, 2, 28) << 18 << true;
        QTest::newRow("after 28 Feb -> 31 Mar")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 3, 1) << QDate(2025, 3, 31) << 30 << true;
        QTest::newRow("31 Jan in April -> 30 Apr")
            << "monthly" << QDate(2025, 1, 31) << QDate(2025, 4, 15) << QDate(2025, 4, 30) << 15 << true;
        QTest::newRow("leap February")
            << "monthly" << QDate(2024, 1, 30) << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 28 << true;
        // A renewal that falls on today counts 0 days. On the start day itself the next date is
        // one cycle later, which is 28 days in February.
        QTest::newRow("renewal today")
            << "monthly" << QDate(2024, 12, 10) << QDate(2025, 2, 10) << QDate(2025, 2, 10) << 0 << true;
        QTest::newRow("start day -> one cycle later")
            << "monthly" << QDate(2025, 2, 10) << QDate(2025, 2, 10) << QDate(2025, 3, 10) << 28 << true;
        QTest::newRow("December -> January")
            << "monthly" << QDate(2024, 12, 15) << QDate(2024, 12, 20) << QDate(2025, 1, 15) << 26 << true;
        // Before the start, the next billing date is the start date itself: from 10 Feb to 13 Feb
        // is 3 days, and hasStarted is false, while the start-day row shows it is already true on
        // that date.
        QTest::newRow("not started") << "monthly" << QDate(2025, 2, 13) << QDate(2025, 2, 10)
                                     << QDate(2025, 2, 13) << 3 << false;
        // A 29 Feb start renews on 28 Feb in common years and on 29 Feb again in 2028: from 1 Mar
        // 2027 to 29 Feb 2028 is 365 days.
        QTest::newRow("yearly 29 Feb")
            << "yearly" << QDate(2024, 2, 29) << QDate(2024, 3, 1) << QDate(2025, 2, 28) << 364 << true;
        QTest::newRow("yearly back to 29 Feb")
            << "yearly" << QDate(2024, 2, 29) << QDate(2027, 3, 1) << QDate(2028, 2, 29) << 365 << true;
        // Whole calendar days across the spring daylight-saving change (30 March 2025 in
        // Europe) and the autumn one: no day is lost to a 23-hour day.
        QTest::newRow("across spring DST")
            << "monthly" << QDate(2025, 1, 1) << QDate(2025, 3, 28) << QDate(2025, 4, 1) << 4 << true;
        QTest::newRow("across autumn DST")
            << "monthly" << QDate(2025, 1, 1) << QDate(2025, 10, 25) << QDate(2025, 11, 1) << 7 << true;
    }
    // All three results come from the same model and today, so the next date, the day count and
    // the started flag must agree with each other.
    void billing() {
        QFETCH(QString, cycle);
        QFETCH(QDate, start);
        QFETCH(QDate, today);
        QFETCH(QDate, next);
        QFETCH(int, days);
        QFETCH(bool, started);
        const auto s = sub("s", 10, cycle, start);
        QCOMPARE(s.nextBillingDate(today), next);
        QCOMPARE(s.daysUntilRenewal(today), days);
        QCOMPARE(s.hasStarted(today), started);
    }

    // Runs under a zone that changes its clock on 30 March, so the count from 29 Mar to 1 Apr must
    // stay 3 whole days. tzset makes the C library read TZ again, and the previous value is put
    // back afterwards, or removed when there was none.
    void daysAcrossDstInADstZone() {
        // The same count with a zone that changes its clocks in between.
        const QByteArray old = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto s = sub("s", 10, "monthly", QDate(2025, 1, 1));
        QCOMPARE(s.daysUntilRenewal(QDate(2025, 3, 29)), 3);
        if (old.isNull()) qunsetenv("TZ");
        else qputenv("TZ", old);
        tzset();
    }

    // Expected monthly total: 50 + 50 (600 a year) + 10 + 20 = 130, and the yearly total is 130 ×
    // 12 = 1560. Overhead is the three subscriptions without projects, 80, and allocated is b's
    // 50.
    void summary() {
        const QDate today(2025, 2, 10);
        const QList<SubscriptionModel> list = {
            sub("a", 50, "monthly", QDate(2025, 1, 15)),        // renews 15 Feb: 5 days
            sub("b", 600, "yearly", QDate(2024, 6, 1), {"p1"}), // renews 1 June
            sub("c", 10, "monthly", QDate(2025, 2, 13)),        // not started (3 days ahead)
            sub("d", 20, "monthly", QDate(2024, 12, 17)),       // renews 17 Feb: 7 days
        };
        const auto s = SubscriptionSummaryStats::of(list, today);
        QCOMPARE(s.monthlyTotal, 130.0);
        QCOMPARE(s.yearlyTotal, 1560.0);
        QCOMPARE(s.overheadMonthly, 80.0);
        QCOMPARE(s.allocatedMonthly, 50.0);
        // count includes c, which has not started. renewingSoon counts only a and d, because c's 3
        // days lead up to its start and not to a renewal.
        QCOMPARE(s.count, 4);
        QCOMPARE(s.renewingSoon, 2);
        // An empty list yields stats equal to a default-constructed value.
        QCOMPARE(SubscriptionSummaryStats::of({}, today), SubscriptionSummaryStats{});
    }

    // Names are matched after trimming and ignoring case. Some names resolve only a category and
    // leave the tool name empty, and a name such as Zoom gets the generic Software License entry.
    void findForName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("categoryTr");
        QTest::newRow("Unity Pro") << "Unity Pro"
                                   << "Unity Pro / Plus"
                                   << "Game Engine"
                                   << "Oyun Motoru";
        QTest::newRow("Rider") << "Rider"
                               << "JetBrains All Products / Rider"
                               << "Developer Tools"
                               << "Geliştirici Araçları";
        QTest::newRow("adobe photoshop") << "  Adobe Photoshop "
                                         << "Adobe Creative Cloud"
                                         << "Art & Design"
                                         << "Tasarım ve Çizim";
        QTest::newRow("ArtStation") << "ArtStation"
                                    << ""
                                    << "Art & Design"
                                    << "Tasarım ve Çizim";
        QTest::newRow("Video Editor") << "Video Editor"
                                      << ""
                                      << "Developer Tools"
                                      << "Geliştirici Araçları";
        QTest::newRow("hosting") << "Hetzner host"
                                 << ""
                                 << "Infrastructure"
                                 << "Bulut ve Altyapı";
        QTest::newRow("music") << "Royalty Music"
                               << ""
                               << "Audio"
                               << "Ses ve Müzik";
        QTest::newRow("Zoom") << "Zoom"
                              << "Software License"
                              << "Subscription"
                              << "Yazılım Aboneliği";
        QTest::newRow("empty name") << ""
                                    << "GitHub Team & Copilot"
                                    << "Developer Tools"
                                    << "Geliştirici Araçları";
        QTest::newRow("spine") << "Spine"
                               << "Spine 2D Animation"
                               << "Animation"
                               << "Animasyon";
    }
    void findForName() {
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(QString, category);
        QFETCH(QString, categoryTr);
        // categoryTr is read from the returned suggestion, so the label follows whichever category
        // the lookup picked.
        const ToolSuggestion t = ToolSuggestion::findForName(name);
        QCOMPARE(t.name, tool);
        QCOMPARE(t.category, category);
        QCOMPARE(t.categoryTr(), categoryTr);
    }

    // Category labels are matched ignoring case, and a category with no entry, such as Travel,
    // gets the same label as the generic Subscription category.
    void categoryTr_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("label");
        QTest::newRow("art & ai") << "Art & AI"
                                  << "Tasarım ve Yapay Zeka";
        QTest::newRow("cloud") << "Cloud & Infrastructure"
                               << "Bulut ve Altyapı";
        QTest::newRow("productivity") << "Productivity"
                                      << "Ofis ve Üretkenlik";
        QTest::newRow("project management") << "PROJECT MANAGEMENT"
                                            << "Proje Yönetimi";
        QTest::newRow("audio & music") << "Audio & Music"
                                       << "Ses ve Müzik";
        QTest::newRow("unknown") << "Travel"
                                 << "Yazılım Aboneliği";
    }
    void categoryTr() {
        QFETCH(QString, category);
        QFETCH(QString, label);
        // Only the second field, the category, matters here; the other fields are left empty or
        // zero.
        QCOMPARE((ToolSuggestion{"", category, "", 0}.categoryTr()), label);
    }

    // A dash leaves the filter field unset, which is a different case from an empty cycle string,
    // although both keep every subscription.
    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("cycle");      // "-" for none
        QTest::addColumn<QString>("allocation"); // "-" for none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << ""
                                 << "-"
                                 << "-" << QStringList{"a", "b", "c"};
        // __overhead__ keeps only subscriptions shared with no project, while a project id keeps
        // only those shared with that project.
        QTest::newRow("overhead") << ""
                                  << "-"
                                  << "__overhead__" << QStringList{"a"};
        QTest::newRow("project") << ""
                                 << "-"
                                 << "p1" << QStringList{"b"};
        QTest::newRow("cycle any case") << ""
                                        << "YEARLY"
                                        << "-" << QStringList{"b"};
        QTest::newRow("empty cycle") << ""
                                     << ""
                                     << "-" << QStringList{"a", "b", "c"};
        // The query matches the project name taken from projectNames (b is in Star Forge), a tool
        // category (game engine keeps Unreal Engine) or the name itself, without regard to case.
        QTest::newRow("project name") << "forge"
                                      << "-"
                                      << "-" << QStringList{"b"};
        QTest::newRow("tool category") << "game engine"
                                       << "-"
                                       << "-" << QStringList{"c"};
        QTest::newRow("name") << "figma"
                              << "-"
                              << "-" << QStringList{"a"};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QString, cycle);
        QFETCH(QString, allocation);
        QFETCH(QStringList, expected);
        QHash<QString, QString> names{{"p1", "Star Forge"}, {"p2", "Moon"}};
        QList<SubscriptionModel> list = {
            sub("a", 15, "monthly", QDate(2025, 1, 1), {}, "Figma Professional"),
            sub("b", 600, "yearly", QDate(2025, 1, 1), {"p1"}, "Hosting"),
            sub("c", 40, "monthly", QDate(2025, 1, 1), {"p2"}, "Unreal Engine"),
        };
        // x sits in workspace w2 and no row expects it, because filterSubscriptions is asked for
        // w1 only.
        SubscriptionModel foreign = sub("x", 1, "monthly", QDate(2025, 1, 1));
        foreign.workspaceId = "w2";
        list << foreign;
        // Every model gets the same id-to-name map, which is what the project-name query searches.
        for (auto& s : list) s.projectNames = names;
        SubscriptionFilter f;
        f.query = query;
        if (cycle != u"-") f.cycle = cycle;
        if (allocation != u"-") f.allocation = allocation;
        QCOMPARE(ids(filterSubscriptions(list, "w1", f)), expected);
    }
};

QTEST_GUILESS_MAIN(TstSubscriptionModel)
#include "tst_subscription_model.moc"
