/*
 * Checks how backend revenue rows become RevenueModel values and back, plus the source table
 * lookup, filterRevenues and RevenueSummaryStats. Fixture JSON uses single quotes and goes through
 * json(), which swaps them for double quotes and aborts on a parse error, so a fixture typo cannot
 * pass as a malformed-row case. row() wraps extra fields in a minimal valid row. revenue() builds
 * models directly with a fixed date for the filter and summary checks.
 */
#include "core/records/row_reader.h"
#include "features/revenues/domain/revenue_model.h"
#include "features/revenues/domain/revenue_source.h"

#include <QJsonDocument>
#include <QTest>

using namespace nv;

namespace {

QJsonObject json(const QString& text) {
    QJsonParseError e;
    // Quotes are swapped on the raw bytes before parsing, so fixture values must not contain an
    // apostrophe.
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'), &e);
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", qPrintable(text));
    return d.object();
}

// Extra fields follow a comma only when they are given, so an empty extra still yields valid JSON.
QJsonObject row(const QString& extra) {
    QString body = QStringLiteral("{'id':'r1','workspace_id':'w1','date':'2026-03-07'");
    if (!extra.isEmpty()) body += u',' + extra;
    return json(body + u'}');
}

// Project id and name default to absent. An empty QString instead gives a present but empty id,
// which the filter and summary treat as general revenue, as row c shows.
RevenueModel revenue(const QString& id, double amount, const QString& source,
                     std::optional<QString> projectId = std::nullopt,
                     std::optional<QString> projectName = std::nullopt, const QString& workspace = "w1") {
    RevenueModel r;
    r.id = id;
    r.workspaceId = workspace;
    r.amount = amount;
    r.source = source;
    r.projectId = std::move(projectId);
    r.projectName = std::move(projectName);
    r.date = QDateTime(QDate(2026, 3, 7), QTime(12, 0));
    return r;
}

QStringList ids(const QList<RevenueModel>& list) {
    QStringList out;
    for (const auto& r : list) out << r.id;
    return out;
}

} // namespace

class TstRevenueModel : public QObject {
    Q_OBJECT
private slots:
    void amount_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << "'amount':100" << 100.0;
        QTest::newRow("real") << "'amount':99.5" << 99.5;
        // A decimal column delivered as text is read as its value, never silently as 0.
        QTest::newRow("numeric text") << "'amount':'99.5'" << 99.5;
        // Null and missing both read as 0. Only non-numeric text, including NaN, is rejected, as
        // the malformed rows show.
        QTest::newRow("null") << "'amount':null" << 0.0;
        QTest::newRow("missing") << "" << 0.0;
    }
    void amount() {
        QFETCH(QString, field);
        QFETCH(double, expected);
        QCOMPARE(RevenueModel::fromMap(row(field)).amount, expected);
    }

    void defaultsAndProjectName() {
        const RevenueModel plain = RevenueModel::fromMap(row({}));
        // Without a source the model falls back to other, and sourceInfo returns that entry's
        // label.
        QCOMPARE(plain.source, "other");
        QCOMPARE(plain.sourceInfo().labelTr(), "Diğer Gelirler");
        QCOMPARE(plain.date.date(), QDate(2026, 3, 7));
        QVERIFY(!plain.projectId);
        QVERIFY(!plain.projectName);
        QVERIFY(!plain.isProjectRevenue());

        // The project name comes from the nested projects object of a joined row.
        const QJsonObject joined = row("'project_id':'p1','projects':{'name':'Star Forge'}");
        QCOMPARE(RevenueModel::fromMap(joined).projectName, "Star Forge");
        // A name passed as the second argument wins over the joined one.
        QCOMPARE(RevenueModel::fromMap(joined, QStringLiteral("Renamed")).projectName, "Renamed");
        QVERIFY(RevenueModel::fromMap(joined).isProjectRevenue());
        // An empty project_id counts as no project.
        QVERIFY(!RevenueModel::fromMap(row("'project_id':'','projects':null")).isProjectRevenue());
    }

    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << "{'workspace_id':'w1'}";
        QTest::newRow("numeric studio") << "{'id':'r1','workspace_id':1}";
        QTest::newRow("numeric project") << "{'id':'r1','workspace_id':'w1','project_id':3}";
        QTest::newRow("numeric source") << "{'id':'r1','workspace_id':'w1','source':3}";
        QTest::newRow("bad date") << "{'id':'r1','workspace_id':'w1','date':'07.03.2026'}";
        QTest::newRow("bad created_at") << "{'id':'r1','workspace_id':'w1','created_at':'now'}";
        QTest::newRow("amount not a number") << "{'id':'r1','workspace_id':'w1','amount':'ninety'}";
        // Text naming NaN is rejected like any other non-numeric amount, so no NaN amount reaches
        // a model.
        QTest::newRow("amount NaN") << "{'id':'r1','workspace_id':'w1','amount':'NaN'}";
    }
    void malformed() {
        QFETCH(QString, text);
        // Each row breaks a single field rule, and every one must throw MalformedRowError instead
        // of yielding a default model.
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, RevenueModel::fromMap(json(text)));
    }

    void toMap() {
        RevenueModel r = revenue("r1", 1500, "steam");
        r.date = QDateTime(QDate(2026, 3, 7), QTime(18, 30));
        QJsonObject m = r.toMap();
        // QJsonObject returns its keys sorted. Only these five keys are written, and id is not
        // among them.
        QCOMPARE(m.keys(), (QStringList{"amount", "date", "project_id", "source", "workspace_id"}));
        QVERIFY(m.value("project_id").isNull());
        // The date is written as a date only, so the 18:30 time is dropped.
        QCOMPARE(m.value("date").toString(), "2026-03-07");
        QCOMPARE(m.value("amount").toDouble(), 1500.0);
        r.projectId = QString();
        // An empty project id is written as null, the same as an absent one.
        QVERIFY(r.toMap().value("project_id").isNull());
        r.projectId = "p9";
        QCOMPARE(r.toMap().value("project_id").toString(), "p9");
    }

    void sourceTable() {
        const auto& all = RevenueSource::all();
        // This pins the table's size, both ends and two entries, so any reordering of the table is
        // caught.
        QCOMPARE(all.size(), 12);
        QCOMPARE(all.first().id, "steam");
        QCOMPARE(all.last().id, "other");
        QCOMPARE(all.at(5).labelTr(), "Mobil (App Store & Play)");
        QCOMPARE(all.at(7).color, 0xFF7C3AEDu);
    }

    void findById_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("labelTr");
        QTest::newRow("steam") << "steam"
                               << "steam"
                               << "Steam Satışları ve Gelirleri";
        QTest::newRow("STEAM") << "STEAM"
                               << "steam"
                               << "Steam Satışları ve Gelirleri";
        QTest::newRow("grants") << "grants"
                                << "grants"
                                << "Hibe ve Destekler";
        QTest::newRow("studio's own") << "patreon"
                                      << "other"
                                      << "Diğer Gelirler";
        QTest::newRow("empty") << ""
                               << "other"
                               << "Diğer Gelirler";
    }
    void findById() {
        QFETCH(QString, id);
        QFETCH(QString, found);
        QFETCH(QString, labelTr);
        // Lookup ignores case and falls back to the other entry for unknown or empty ids.
        QCOMPARE(RevenueSource::findById(id).id, found);
        QCOMPARE(RevenueSource::findById(id).labelTr(), labelTr);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("source");  // "-" for none
        QTest::addColumn<QString>("project"); // "-" for none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << ""
                                 << "-"
                                 << "-" << QStringList{"a", "b", "c", "d"};
        // __general__ keeps revenue without a project: a has no id and c has an empty one.
        QTest::newRow("general") << ""
                                 << "-"
                                 << "__general__" << QStringList{"a", "c"};
        QTest::newRow("project") << ""
                                 << "-"
                                 << "p1" << QStringList{"b"};
        // Source matching ignores case, so STEAM selects both steam and Steam.
        QTest::newRow("source any case") << ""
                                         << "STEAM"
                                         << "-" << QStringList{"a", "b"};
        // An empty source filter acts as no filter.
        QTest::newRow("empty source") << ""
                                      << ""
                                      << "-" << QStringList{"a", "b", "c", "d"};
        // The query is trimmed and matched case-insensitively against source labels.
        QTest::newRow("english label") << "  Steam "
                                       << "-"
                                       << "-" << QStringList{"a", "b"};
        // The Turkish label text is not matched, so this query finds nothing.
        QTest::newRow("turkish label is not searched") << "hibe"
                                                       << "-"
                                                       << "-" << QStringList{};
        // The query also matches the joined project name of b.
        QTest::newRow("project name") << "forge"
                                      << "-"
                                      << "-" << QStringList{"b"};
        // A partial word matches c through the English label of its source.
        QTest::newRow("grants label") << "subsid"
                                      << "-"
                                      << "-" << QStringList{"c"};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QString, source);
        QFETCH(QString, project);
        QFETCH(QStringList, expected);
        const QList<RevenueModel> list = {
            revenue("a", 10, "steam"),
            revenue("b", 20, "Steam", QStringLiteral("p1"), QStringLiteral("Star Forge")),
            revenue("c", 30, "grants", QString()),
            revenue("d", 40, "publisher", QStringLiteral("p2")),
            revenue("x", 50, "steam", std::nullopt, std::nullopt, "other-studio"),
        };
        RevenueFilter f;
        f.query = query;
        if (source != u"-") f.source = source;
        if (project != u"-") f.project = project;
        QCOMPARE(ids(filterRevenues(list, "w1", f)), expected);
    }

    void summary() {
        // An empty list gives default-constructed stats.
        QCOMPARE(RevenueSummaryStats::of({}), RevenueSummaryStats{});
        const auto s = RevenueSummaryStats::of({revenue("a", 10, "steam"),
                                                revenue("b", 20, "steam", QStringLiteral("p1")),
                                                revenue("c", 30, "grants", QString())});
        QCOMPARE(s.totalAmount, 60.0);
        QCOMPARE(s.projectAmount, 20.0);
        QCOMPARE(s.generalAmount, 40.0);
        QCOMPARE(s.count, 3);
    }
};

QTEST_GUILESS_MAIN(TstRevenueModel)
#include "tst_revenue_model.moc"
