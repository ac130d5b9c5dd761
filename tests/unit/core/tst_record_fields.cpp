/*
 * Table-driven checks that records::amount reads a money field from a JSON row. Numbers and
 * numeric text, trimmed and signed, give their value, and null or an absent key give 0. NaN or
 * infinity as text or number, other text, empty text, booleans, lists and objects throw
 * MalformedRowError. amount_data lists the cases and amount runs each one against a fresh row.
 */
#include "core/records/record_fields.h"
#include "core/records/row_reader.h"

#include <QJsonArray>
#include <QTest>

#include <limits>

using namespace nv;

// Lets QJsonValue be used as the type of a QTest data column.
Q_DECLARE_METATYPE(QJsonValue)

class TstRecordFields : public QObject {
    Q_OBJECT
private slots:
    // Money is read as its value or not at all: a value that is no number fails the
    // read instead of counting as 0 in every total.
    void amount_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << QJsonValue(1250.5) << true << 1250.5;
        QTest::newRow("numeric column text") << QJsonValue("25000.00") << true << 25000.0;
        QTest::newRow("text with blanks") << QJsonValue(" 12.5 ") << true << 12.5;
        QTest::newRow("negative text") << QJsonValue("-3") << true << -3.0;
        // Null and an absent key both read as 0: only a value that is present and not numeric
        // fails.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << 0.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << 0.0;
        QTest::newRow("NaN text") << QJsonValue("NaN") << false << 0.0;
        QTest::newRow("nan text") << QJsonValue("nan") << false << 0.0;
        QTest::newRow("Infinity text") << QJsonValue("Infinity") << false << 0.0;
        QTest::newRow("-inf text") << QJsonValue("-inf") << false << 0.0;
        // A numeric NaN fails as well, not only NaN spelled as text.
        QTest::newRow("NaN number") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << false << 0.0;
        QTest::newRow("other text") << QJsonValue("on iki") << false << 0.0;
        QTest::newRow("empty text") << QJsonValue("") << false << 0.0;
        QTest::newRow("boolean") << QJsonValue(true) << false << 0.0;
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << false << 0.0;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"v", 1}}) << false << 0.0;
    }
    void amount() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QFETCH(double, expected);
        // Every row carries the same id, so only the amount field differs from case to case.
        QJsonObject row{{"id", "x1"}};
        // The Undefined case leaves the key out of the row entirely, which is how a missing field
        // is tested.
        if (!value.isUndefined()) row.insert("amount", value);
        if (readable) {
            QCOMPARE(records::amount(row, "amount"), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(MalformedRowError, records::amount(row, "amount"));
        }
    }
};

QTEST_GUILESS_MAIN(TstRecordFields)
#include "tst_record_fields.moc"
