/*
 * Provides typed reads of backend JSON rows, treating a missing key and a null value alike. When a
 * value is present with the wrong type, each reader raises MalformedRowError naming the record,
 * the key and the problem. parseIsoDateTime is the shared date-time parser that dateTimeOr wraps
 * with those checks and that lenientDate in record_fields also uses.
 */
#include "core/records/row_reader.h"

#include "nv/backend/json_rows.h"

#include <QRegularExpression>

namespace nv::rows {

namespace {

// Builds messages such as `deal: "amount" is not text`. Because it is noreturn, callers can use it
// in place of a return value.
[[noreturn]] void fail(const char* record, const QString& key, const char* what) {
    throw MalformedRowError(
        QStringLiteral("%1: \"%2\" %3").arg(QString::fromUtf8(record), key, QString::fromUtf8(what)));
}

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

} // namespace

QString requiredText(const QJsonObject& row, const QString& key, const char* record) {
    const QJsonValue v = row.value(key);
    if (absent(v)) fail(record, key, "is missing");
    if (!v.isString()) fail(record, key, "is not text");
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject& row, const QString& key, const char* record) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isString()) fail(record, key, "is not text");
    return v.toString();
}

std::optional<bool> optionalBool(const QJsonObject& row, const QString& key, const char* record) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isBool()) fail(record, key, "is not a boolean");
    return v.toBool();
}

std::optional<double> optionalNumber(const QJsonObject& row, const QString& key, const char* record) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return std::nullopt;
    // Any JSON number is accepted; a numeric text such as "3" is an error here.
    if (!v.isDouble()) fail(record, key, "is not a number");
    return v.toDouble();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& row, const QString& key, const char* record) {
    const QJsonValue v = row.value(key);
    if (absent(v)) return std::nullopt;
    if (!v.isObject()) fail(record, key, "is not a map");
    return v.toObject();
}

QDateTime parseIsoDateTime(const QString& input) {
    // The backend's usual forms are read by hand: the same value as Qt's parser gives,
    // in a fraction of its time (long lists read thousands of them).
    if (const std::optional<QDateTime> quick = backend::quickIsoDateTime(QStringView(input))) return *quick;
    // Qt's own parser runs only on input the quick path rejected, and only after trimming
    // surrounding spaces.
    QString text = input.trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid()) return dt;
    // Normalise the forms PostgreSQL writes: "YYYY-MM-DD HH:MM:SS.ffffff+00".
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // The pattern accepts "T" or a space as separator, optional seconds, a fraction after "." or
    // ",", and a zone of Z, ±HH, ±HHMM or ±HH:MM.
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    QString normal = m.captured(1) + u'T' + m.captured(2);
    // The fraction is padded and cut to milliseconds without rounding: ".123456" becomes ".123"
    // and ".5" becomes ".500".
    if (m.capturedLength(3) > 0) normal += u'.' + (m.captured(3) + QStringLiteral("000")).left(3);
    QString zone = m.captured(4);
    // "+00" becomes "+00:00" and "+0530" becomes "+05:30"; "Z" and "+05:30" pass unchanged. With
    // no zone, Qt reads the time as local.
    if (zone.size() == 3) zone += QStringLiteral(":00");
    else if (zone.size() == 5) zone = zone.left(3) + u':' + zone.mid(3);
    normal += zone;
    return QDateTime::fromString(normal, Qt::ISODateWithMs);
}

QDateTime dateTimeOr(const QJsonObject& row, const QString& key, const QDateTime& fallback,
                     const char* record) {
    const QJsonValue v = row.value(key);
    // Only missing or null gives the fallback. An empty string counts as present, fails to parse
    // and raises an error.
    if (absent(v)) return fallback;
    if (!v.isString()) fail(record, key, "is not a date text");
    const QDateTime dt = parseIsoDateTime(v.toString());
    if (!dt.isValid()) fail(record, key, "is not an ISO-8601 date");
    return dt;
}

} // namespace nv::rows
