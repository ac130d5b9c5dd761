/*
 * Builds the bytes of a semicolon-separated CSV file and writes them to disk. cellText turns each
 * cell into its final text by kind: numbers get a decimal comma, dates become day.month.year, and
 * text is guarded against formula evaluation and then quoted. toBytes joins the header and rows
 * with CRLF and puts a UTF-8 byte-order mark in front. save writes the bytes through QSaveFile, so
 * the target file is replaced only when commit succeeds.
 */
#include "csv_writer.h"

#include <QSaveFile>

#include <cmath>

namespace nv {

namespace {

QString quoted(const QString& s) {
    // Quoting is used only when the separator, a quote or a line break appears. Inner quotes are
    // doubled: a"b becomes "a""b".
    const bool needs = s.contains(QLatin1Char(CsvWriter::kSeparator)) || s.contains(u'"') ||
                       s.contains(u'\n') || s.contains(u'\r');
    if (!needs) return s;
    QString out = s;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

bool looksLikeFormula(const QString& s) {
    if (s.isEmpty()) return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

QString CsvWriter::cellText(const CsvCell& cell) {
    switch (cell.kind) {
    case CsvCell::Kind::Empty: return {};
    case CsvCell::Kind::Number: {
        // NaN and infinities become empty cells.
        if (!std::isfinite(cell.number)) return {};
        // Decimal comma, no grouping: Excel in tr_TR reads 1234,50 as a number, while
        // a grouped 1.234,50 would sometimes be taken for a date or text.
        const int digits = qBound(0, cell.decimals, 9);
        double v = cell.number;
        // A value that rounds to zero at this precision is written as 0; otherwise -0.004 with two
        // digits would print as -0,00.
        if (std::round(std::abs(v) * std::pow(10.0, digits)) == 0) v = 0; // no "-0,00"
        QString s = QString::number(v, 'f', digits);
        s.replace(u'.', u',');
        return s;
    }
    case CsvCell::Kind::Date: return cell.date.toString(QStringLiteral("dd.MM.yyyy"));
    case CsvCell::Kind::Text: break;
    }
    // The guard apostrophe is added before quoting, so it ends up inside any surrounding quotes;
    // the text "-5" is written as '-5.
    const QString text = looksLikeFormula(cell.text) ? u'\'' + cell.text : cell.text;
    return quoted(text);
}

QByteArray CsvWriter::toBytes() const {
    QString out;
    auto line = [&out](const QStringList& cells) {
        out += cells.join(QLatin1Char(kSeparator));
        out += QStringLiteral("\r\n");
    };
    if (!header_.isEmpty()) {
        QStringList cells;
        // Header entries are text cells, so they get the same formula guard and quoting as data.
        for (const QString& h : header_) cells << cellText(CsvCell(h));
        line(cells);
    }
    for (const auto& row : rows_) {
        QStringList cells;
        for (const CsvCell& c : row) cells << cellText(c);
        line(cells);
    }
    // The UTF-8 byte-order mark lets the spreadsheet recognise the encoding.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

bool CsvWriter::save(const QString& path, QString* error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(toBytes());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

QString CsvWriter::suggestedFileName(const QString& base, QDate day) {
    return base + u'-' + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
}

} // namespace nv
