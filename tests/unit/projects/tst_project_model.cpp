/*
 * Tests how a project row from the database, given as JSON, becomes a ProjectModel and how the
 * model writes itself back. Rows are written in single-quoted shorthand and expanded by the
 * helpers, always with an id and a workspace. The tests cover lenient parsing of budget, platforms
 * and dates, defaults, rejection of wrongly typed fields, the written columns, a round trip,
 * copyWith, and the status label and colour lookups.
 */
#include "core/records/record_fields.h"
#include "core/records/row_reader.h"
#include "features/projects/domain/project_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace nv;

namespace {

// Test rows are written with single quotes to keep them readable.
QJsonObject json(const QString& text) {
    // Every single quote becomes a double quote before parsing, so test values cannot contain an
    // apostrophe.
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'), &e);
    // `qFatal` aborts the whole run, which separates a broken fixture from a failing test.
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", qPrintable(text));
    return d.object();
}

// Adds the two columns every valid row needs; extra fields are appended after a comma when given.
QJsonObject row(const QString& extra) {
    QString body = QStringLiteral("{'id':'p1','workspace_id':'w1'");
    if (!extra.isEmpty()) body += u',' + extra;
    return json(body + u'}');
}

// Compares objects by their compact serialised text, so a failure prints the full JSON.
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class TstProjectModel : public QObject {
    Q_OBJECT
private slots:
    // The budget may arrive as text, with surrounding blanks trimmed, or as a number. Missing and
    // null both give 0.
    void budget_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal text") << "'budget':'950.5'" << 950.5;
        QTest::newRow("numeric column text") << "'budget':'25000.00'" << 25000.0;
        QTest::newRow("text with blanks") << "'budget':' 12.5 '" << 12.5;
        QTest::newRow("missing") << "" << 0.0;
        QTest::newRow("null") << "'budget':null" << 0.0;
        QTest::newRow("integer") << "'budget':42" << 42.0;
        QTest::newRow("real") << "'budget':1234.75" << 1234.75;
    }
    void budget() {
        QFETCH(QString, field);
        QFETCH(double, expected);
        QCOMPARE(ProjectModel::fromMap(row(field)).budget, expected);
    }

    void defaults() {
        // Only the two required columns are set, so every other field takes its default.
        const ProjectModel p = ProjectModel::fromMap(row({}));
        QCOMPARE(p.id, "p1");
        QCOMPARE(p.workspaceId, "w1");
        QCOMPARE(p.name, "Untitled Project");
        QCOMPARE(p.status, "In Development");
        QVERIFY(p.platforms.isEmpty());
        QVERIFY(!p.startDate);
        QVERIFY(!p.targetReleaseDate);
        // The creation time defaults to the moment of parsing, allowed five seconds of slack.
        QVERIFY(qAbs(p.createdAt.secsTo(QDateTime::currentDateTime())) < 5);
        // Explicit nulls fall back to the same defaults as missing fields.
        QCOMPARE(ProjectModel::fromMap(row("'name':null,'status':null,'platforms':null")).name,
                 "Untitled Project");
    }

    void platformsTakeTheirTextForm() {
        const ProjectModel p =
            ProjectModel::fromMap(row("'platforms':[1,'PC',2.5,true,'Nintendo Switch 2']"));
        // Numbers and booleans are kept as their text form rather than rejected.
        QCOMPARE(p.platforms, (QStringList{"1", "PC", "2.5", "true", "Nintendo Switch 2"}));
    }

    void dates_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDate>("expected"); // invalid: absent
        QTest::newRow("date") << "'target_release_date':'2026-03-05'" << QDate(2026, 3, 5);
        // A date-time keeps only its date part.
        QTest::newRow("date-time") << "'target_release_date':'2026-03-05T00:00:00+00:00'"
                                   << QDate(2026, 3, 5);
        // An unreadable release date becomes absent rather than throwing, unlike `created_at`.
        QTest::newRow("not a date") << "'target_release_date':'soon'" << QDate();
        QTest::newRow("impossible day") << "'target_release_date':'2026-02-30'" << QDate();
        QTest::newRow("null") << "'target_release_date':null" << QDate();
        QTest::newRow("number") << "'target_release_date':20260305" << QDate();
    }
    void dates() {
        QFETCH(QString, field);
        QFETCH(QDate, expected);
        const ProjectModel p = ProjectModel::fromMap(row(field));
        // `value_or` maps an absent date to the invalid date that the table uses for "absent".
        QCOMPARE(p.targetReleaseDate.value_or(QDate()), expected);
    }

    void createdAtParsed() {
        const ProjectModel p = ProjectModel::fromMap(row("'created_at':'2025-06-01 10:00:00.123456+00'"));
        // The fraction is cut to milliseconds, giving 123, and the "+00" offset is read as UTC.
        QCOMPARE(p.createdAt.toUTC(), QDateTime(QDate(2025, 6, 1), QTime(10, 0, 0, 123), Qt::UTC));
    }

    // Each row has one column of the wrong type, or lacks a required one, and must throw.
    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << "{'workspace_id':'w1'}";
        QTest::newRow("numeric id") << "{'id':5,'workspace_id':'w1'}";
        QTest::newRow("no studio") << "{'id':'p1'}";
        QTest::newRow("numeric name") << "{'id':'p1','workspace_id':'w1','name':7}";
        QTest::newRow("numeric status") << "{'id':'p1','workspace_id':'w1','status':1}";
        QTest::newRow("platforms text") << "{'id':'p1','workspace_id':'w1','platforms':'PC'}";
        QTest::newRow("created_at not a date") << "{'id':'p1','workspace_id':'w1','created_at':'yesterday'}";
        QTest::newRow("budget not a number") << "{'id':'p1','workspace_id':'w1','budget':'abc'}";
        QTest::newRow("budget boolean") << "{'id':'p1','workspace_id':'w1','budget':true}";
    }
    void malformed() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, ProjectModel::fromMap(json(text)));
    }

    // Only the writable columns are emitted; the id and creation time are left to the database.
    void toMapWritesTheColumns() {
        ProjectModel p;
        p.id = "p1";
        p.workspaceId = "w1";
        p.name = "Star Forge";
        p.platforms = {"PC", "Mobil"};
        p.targetReleaseDate = QDate(2026, 3, 5);
        p.status = "Released";
        p.budget = 25000;
        QCOMPARE(compact(p.toMap()),
                 compact(json("{'workspace_id':'w1','name':'Star Forge','platforms':['PC','Mobil'],"
                              "'target_release_date':'2026-03-05','status':'Released','budget':25000}")));
        QVERIFY(!p.toMap().contains("id"));
        QVERIFY(!p.toMap().contains("created_at"));

        // A cleared release date is written as an explicit null so an update clears the stored
        // value.
        p.targetReleaseDate.reset();
        p.startDate = QDate(987, 1, 2);
        const QJsonObject m = p.toMap();
        QVERIFY(m.contains("target_release_date"));
        QVERIFY(m.value("target_release_date").isNull());
        // Years are zero-padded to four digits.
        QCOMPARE(m.value("start_date").toString(), "0987-01-02");
    }

    void roundTrip() {
        const QJsonObject source =
            row("'name':'Ada','platforms':['PC','Web'],'start_date':'2024-01-15',"
                "'target_release_date':'2025-12-31','status':'On Hold','budget':'1500.25'");
        const ProjectModel p = ProjectModel::fromMap(source);
        QJsonObject again = p.toMap();
        // `toMap` omits the id, so it is put back before parsing again.
        again.insert("id", p.id);
        QCOMPARE(ProjectModel::fromMap(again).toMap(), p.toMap());
        // The text budget is written back as a number.
        QCOMPARE(p.toMap().value("budget").toDouble(), 1500.25);
    }

    void copyWithReleaseDate() {
        ProjectModel p =
            ProjectModel::fromMap(row("'target_release_date':'2026-03-05','start_date':'2025-01-01'"));
        const ProjectModel renamed =
            p.copyWith({.name = QStringLiteral("New"), .targetReleaseDate = p.targetReleaseDate});
        QCOMPARE(renamed.name, "New");
        QCOMPARE(renamed.targetReleaseDate, p.targetReleaseDate);
        // Leaving the release date out of the argument clears it, while the id, workspace, start
        // date and creation time carry over.
        const ProjectModel cleared = p.copyWith({.budget = 10});
        QVERIFY(!cleared.targetReleaseDate);
        QVERIFY(cleared.toMap().value("target_release_date").isNull());
        QCOMPARE(cleared.budget, 10.0);
        QCOMPARE(cleared.id, p.id);
        QCOMPARE(cleared.workspaceId, p.workspaceId);
        QCOMPARE(cleared.startDate, p.startDate);
        QCOMPARE(cleared.createdAt, p.createdAt);
    }

    // Known statuses match in any case and map to a fixed label and colour. Any other text,
    // including an empty one, is its own label with the default colour.
    void statusLabelAndColour_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("in development") << "In Development"
                                        << "Geliştirme Aşamasında" << 0xFF6366F1u;
        QTest::newRow("pre-production") << "pre-production"
                                        << "Ön Yapım" << 0xFFF59E0Bu;
        QTest::newRow("RELEASED") << "RELEASED"
                                  << "Yayınlandı" << 0xFF10B981u;
        QTest::newRow("cancelled") << "Cancelled"
                                   << "İptal Edildi" << 0xFFEF4444u;
        QTest::newRow("custom") << "On Hold"
                                << "On Hold" << 0xFF64748Bu;
        QTest::newRow("empty") << ""
                               << "" << 0xFF64748Bu;
    }
    void statusLabelAndColour() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(quint32, colour);
        QCOMPARE(projectStatusLabelTr(status), label);
        QCOMPARE(projectStatusColor(status), colour);
    }

    void cancelledIgnoresCase() {
        // Cancellation is matched regardless of case.
        QVERIFY(ProjectModel::fromMap(row("'status':'CANCELLED'")).isCancelled());
        QVERIFY(!ProjectModel::fromMap(row("'status':'Released'")).isCancelled());
    }
};

QTEST_GUILESS_MAIN(TstProjectModel)
#include "tst_project_model.moc"
