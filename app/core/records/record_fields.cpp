/*
 * Converts backend row values into app types (amounts, integers, text, lists of text, calendar
 * dates) and converts optional ids and texts back into JSON. Most readers use textForm whenever a
 * value has to be seen as text. lenientDate falls back to rows::parseIsoDateTime for full
 * date-times. Depending on the function, a bad value either gives a fallback or absent result, or
 * raises MalformedRowError.
 */
#include "core/records/record_fields.h"

#include "core/records/row_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace nv::records {

double amount(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return 0;
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // The C locale always reads "." as the decimal point, so "25000.00" gives 25000 whatever
        // the user's locale. A text that parses to a non-finite value fails the isfinite check and
        // falls through to the error.
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok && std::isfinite(d)) return d;
    }
    // A sum read as 0 would silently change every total it is part of ("NaN" included).
    throw MalformedRowError(QStringLiteral("\"%1\" is not an amount: %2").arg(key, textForm(v).left(40)));
}

int integerOr(const QJsonObject& row, const QString& key, int fallback) {
    const QJsonValue v = row.value(key);
    if (!v.isDouble()) return fallback;
    const double d = std::trunc(v.toDouble());
    // Truncation happens before the range check, so 2147483647.9 becomes 2147483647 and fits. Both
    // 2147483648 and -2147483648 exceed the bound and give the fallback. A numeric text such as
    // "15" is not a JSON number and also gives the fallback.
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0) return fallback;
    return int(d);
}

QString textForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 2^53, the limit of exact integers in a double, print without an
        // exponent or ".0": 1e15 gives "1000000000000000". Other values use the shortest form that
        // reads back the same.
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    // Null and undefined both end in the text "null".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

QStringList textList(const QJsonObject& row, const QString& key, bool strict, const char* record) {
    const QJsonValue v = row.value(key);
    if (v.isArray()) {
        QStringList out;
        const QJsonArray a = v.toArray();
        out.reserve(a.size());
        // Elements are never rejected: 3 becomes "3", a nested object becomes compact JSON, and
        // null becomes "null".
        for (const QJsonValue& e : a) out.append(textForm(e));
        return out;
    }
    // With strict false, a stray value such as the string "a" quietly gives an empty list.
    if (strict && !v.isUndefined() && !v.isNull())
        throw MalformedRowError(
            QStringLiteral("%1: \"%2\" is not a list").arg(QString::fromUtf8(record), key));
    return {};
}

std::optional<QDate> lenientDate(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // A non-text value is tried through its text form, so it yields a date only if that form
    // happens to be ISO text.
    const QString text = textForm(v).trimmed();
    // "2025-03-05" succeeds here. "2025-03-05T10:00:00Z" fails here and goes to the date-time
    // parser, whose own date is returned without any zone shift.
    const QDate plain = QDate::fromString(text, Qt::ISODate);
    if (plain.isValid()) return plain;
    const QDateTime dt = rows::parseIsoDateTime(text);
    if (dt.isValid()) return dt.date();
    return std::nullopt;
}

QString dateText(const QDate& date) {
    // QDate::toString pads the year only for years with four digits or fewer, which
    // covers every date a form can produce.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dateText(const QDateTime& dateTime) { return dateText(dateTime.date()); }

QJsonValue idOrNull(const std::optional<QString>& id) {
    // An empty id becomes null just like an absent one, whereas textOrNull keeps an empty text as
    // "".
    if (!id || id->isEmpty()) return QJsonValue(QJsonValue::Null);
    return *id;
}

QJsonValue textOrNull(const std::optional<QString>& text) {
    if (!text) return QJsonValue(QJsonValue::Null);
    return *text;
}

std::optional<QString> joinedProjectName(const QJsonObject& row, const char* record) {
    // A "projects" value that is not an object, or a "name" that is not text, raises
    // MalformedRowError rather than giving nullopt.
    const auto joined = rows::optionalObject(row, QStringLiteral("projects"), record);
    if (!joined) return std::nullopt;
    return rows::optionalText(*joined, QStringLiteral("name"), record);
}

} // namespace nv::records
