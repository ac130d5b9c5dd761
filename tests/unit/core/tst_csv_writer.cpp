/*
 * Checks CsvWriter at two levels: cellText() on single CsvCell values from a table, and a whole
 * file built from a header and rows, then saved and read back. The expected output uses a
 * semicolon as separator and quotes a cell only when it holds a separator, a quote or a line
 * break. Decimals use a comma, dates are written day.month.year, and the file starts with a UTF-8
 * BOM and ends its lines with CRLF.
 */
#include "core/utils/csv_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using nv::CsvCell;
using nv::CsvWriter;

// Lets CsvCell be stored in a QTest data column.
Q_DECLARE_METATYPE(CsvCell)

class TstCsvWriter : public QObject {
    Q_OBJECT
private slots:
    void cell_data() {
        QTest::addColumn<CsvCell>("cell");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain text") << CsvCell("Steam") << "Steam";
        QTest::newRow("separator quoted") << CsvCell("Ses; Müzik") << "\"Ses; Müzik\"";
        QTest::newRow("quotes doubled") << CsvCell("\"Orbit\" demo") << "\"\"\"Orbit\"\" demo\"";
        QTest::newRow("line break quoted") << CsvCell("a\nb") << "\"a\nb\"";
        QTest::newRow("comma is not a separator") << CsvCell("Ankara, TR") << "Ankara, TR";
        // A cell starting with = gets an apostrophe in front; because it also holds quotes, the
        // whole text is then quoted and its quotes are doubled.
        QTest::newRow("formula =") << CsvCell("=HYPERLINK(\"x\")") << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("formula +") << CsvCell("+90 555") << "'+90 555";
        QTest::newRow("formula -") << CsvCell("-2+3") << "'-2+3";
        QTest::newRow("formula @") << CsvCell("@SUM(A1)") << "'@SUM(A1)";
        QTest::newRow("formula tab") << CsvCell("\t=1") << "'\t=1";
        QTest::newRow("formula inside is fine") << CsvCell("a=b") << "a=b";
        QTest::newRow("Turkish letters") << CsvCell("Çağrı Işık") << "Çağrı Işık";
        QTest::newRow("decimal comma") << CsvCell(1234.5) << "1234,50";
        // A numeric cell gets no apostrophe even though it starts with a minus; only text cells
        // are guarded.
        QTest::newRow("negative number unguarded") << CsvCell(-20.0) << "-20,00";
        QTest::newRow("rounded") << CsvCell(0.125, 2) << "0,13";
        QTest::newRow("no decimals") << CsvCell(1234.6, 0) << "1235";
        QTest::newRow("no negative zero") << CsvCell(-0.001) << "0,00";
        // NaN writes an empty cell rather than any text.
        QTest::newRow("not a number") << CsvCell(qQNaN()) << "";
        QTest::newRow("date") << CsvCell(QDate(2025, 1, 31)) << "31.01.2025";
        QTest::newRow("empty") << CsvCell() << "";
    }
    void cell() {
        QFETCH(CsvCell, cell);
        QFETCH(QString, written);
        QCOMPARE(CsvWriter::cellText(cell), written);
    }

    void file_has_bom_header_and_crlf() {
        CsvWriter csv;
        csv.setHeader({"Tarih", "Açıklama", "Tutar"});
        csv.addRow({QDate(2025, 3, 1), "Unity Pro; yıllık", 2040.0});
        // This text starts with =, so it gets the apostrophe, but it is not quoted because it
        // holds no semicolon, quote or line break.
        csv.addRow({QDate(2025, 3, 2), "=cmd|' /C calc'!A0", -15.5});
        const QByteArray bytes = csv.toBytes();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        QCOMPARE(text, QStringLiteral("Tarih;Açıklama;Tutar\r\n"
                                      "01.03.2025;\"Unity Pro; yıllık\";2040,00\r\n"
                                      "02.03.2025;'=cmd|' /C calc'!A0;-15,50\r\n"));
        QTemporaryDir dir;
        const QString path = dir.filePath(CsvWriter::suggestedFileName("giderler", QDate(2025, 3, 2)));
        QVERIFY(path.endsWith("giderler-2025-03-02.csv"));
        QString error;
        QVERIFY(csv.save(path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        // Saving into a folder that does not exist fails and fills error, so save() does not
        // create missing parent folders.
        QVERIFY(!csv.save(dir.filePath("missing/folder/x.csv"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCsvWriter)
#include "tst_csv_writer.moc"
