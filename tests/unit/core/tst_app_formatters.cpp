/*
 * Checks the three AppFormatters entry points from one table: each row gives a kind, a currency
 * code, a value and a decimal count, and formats() picks the formatter by kind and compares the
 * exact string. The expected strings fix the output rules: a dot groups thousands and a comma
 * separates decimals. The currency code or percent sign comes before the digits, and a minus goes
 * in front of both.
 */
#include "core/utils/app_formatters.h"

#include <QTest>

#include <limits>

using nv::AppFormatters;

class TstAppFormatters : public QObject {
    Q_OBJECT
private slots:
    void formats_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        const QString cur = QStringLiteral("currency"), num = QStringLiteral("number"),
                      pct = QStringLiteral("percent");
        QTest::newRow("grouping and decimals") << cur << "USD" << 1234.5 << 2 << "USD 1.234,50";
        QTest::newRow("negative: minus before code") << cur << "USD" << -20.0 << 2 << "-USD 20,00";
        QTest::newRow("no decimals rounds") << cur << "TRY" << 1234.6 << 0 << "TRY 1.235";
        QTest::newRow("zero") << cur << "EUR" << 0.0 << 2 << "EUR 0,00";
        QTest::newRow("millions") << cur << "USD" << 1234567.891 << 2 << "USD 1.234.567,89";
        QTest::newRow("exact thousand") << cur << "USD" << 1000.0 << 0 << "USD 1.000";
        // 999999.995 rounds up to 1000000.00, so the carry has to open a fourth group rather than
        // leave seven digits ungrouped.
        QTest::newRow("carry into new group") << cur << "USD" << 999999.995 << 2 << "USD 1.000.000,00";
        // The double nearest 1.005 lies slightly below it, yet the row expects 1,01, so the
        // formatter must round the value as typed, half away from zero.
        QTest::newRow("half away from zero (typed 1.005)") << cur << "USD" << 1.005 << 2 << "USD 1,01";
        // -0.001 rounds to 0,00 and the row expects no minus, so a sign is only written when the
        // rounded digits are not all zero.
        QTest::newRow("negative rounding to zero has no sign") << cur << "USD" << -0.001 << 2 << "USD 0,00";
        QTest::newRow("negative zero") << num << "" << -0.0 << 1 << "0,0";
        QTest::newRow("number rounds") << num << "" << 4.26 << 1 << "4,3";
        QTest::newRow("number pads") << num << "" << 12.0 << 1 << "12,0";
        QTest::newRow("number negative grouped") << num << "" << -1234567.0 << 0 << "-1.234.567";
        QTest::newRow("number small") << num << "" << 0.05 << 1 << "0,1";
        QTest::newRow("number tiny exponent") << num << "" << 1e-7 << 2 << "0,00";
        // 1.5e15 must come out as full grouped digits, not in exponent notation.
        QTest::newRow("number big exponent") << num << "" << 1.5e15 << 0 << "1.500.000.000.000.000";
        QTest::newRow("number NaN") << num << "" << std::numeric_limits<double>::quiet_NaN() << 2 << "NaN";
        QTest::newRow("number -inf") << num << "" << -std::numeric_limits<double>::infinity() << 2 << "-∞";
        QTest::newRow("percent sign first") << pct << "" << 12.5 << 1 << "%12,5";
        QTest::newRow("percent negative") << pct << "" << -3.25 << 1 << "-%3,3";
        // 99.5 with no decimals rounds up to 100, and the percent sign still comes first.
        QTest::newRow("percent no decimals") << pct << "" << 99.5 << 0 << "%100";
    }
    void formats() {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QString actual;
        // Any kind other than currency or number falls through to formatPercent, so a misspelled
        // kind in a new row quietly tests percent formatting.
        if (kind == QLatin1String("currency")) actual = AppFormatters::currency(code, decimals).format(value);
        else if (kind == QLatin1String("number")) actual = AppFormatters::formatNumber(value, decimals);
        else actual = AppFormatters::formatPercent(value, decimals);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TstAppFormatters)
#include "tst_app_formatters.moc"
