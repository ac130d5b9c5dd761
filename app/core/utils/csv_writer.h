#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace nv {

// One cell of an exported table: text, a number or a date. Numbers and dates are
// written the way Turkish spreadsheet programs read them; text is quoted when needed
// and guarded against being run as a formula.
struct CsvCell {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    int decimals = 2;
    QDate date;

    CsvCell() = default;
    CsvCell(const QString& t) : kind(Kind::Text), text(t) {}
    CsvCell(const char* t) : kind(Kind::Text), text(QString::fromUtf8(t)) {}
    CsvCell(double v, int digits = 2) : kind(Kind::Number), number(v), decimals(digits) {}
    CsvCell(QDate d) : kind(d.isValid() ? Kind::Date : Kind::Empty), date(d) {}
};

// Writes a table as a CSV file that Excel in a Turkish locale opens as columns: UTF-8
// with a byte-order mark, ";" between cells, CRLF line ends, "," as decimal separator
// without grouping (1234,50), dates as dd.MM.yyyy, RFC 4180 quoting. A text cell that
// starts with "=", "+", "-", "@", a tab or a carriage return gets a leading "'" so the
// spreadsheet shows it as text instead of evaluating it.
class CsvWriter {
public:
    static constexpr char kSeparator = ';';

    void setHeader(const QStringList& header) { header_ = header; }
    void addRow(const QList<CsvCell>& row) { rows_.append(row); }
    int rowCount() const { return int(rows_.size()); }

    QByteArray toBytes() const;
    // Writes the file; answers false with the reason in `error` on failure.
    bool save(const QString& path, QString* error = nullptr) const;

    // The text of one cell as written (quoted and guarded as needed).
    static QString cellText(const CsvCell& cell);
    static QString suggestedFileName(const QString& base, QDate day = QDate::currentDate());

private:
    QStringList header_;
    QList<QList<CsvCell>> rows_;
};

} // namespace nv
