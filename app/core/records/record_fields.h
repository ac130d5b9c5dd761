#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Reading and writing the record fields that the row reader of the workspace feature
// does not cover: amounts, calendar dates, lists of texts. Shared by every record feature.
namespace nv::records {

// An amount column: a JSON number as a double; a numeric text (such as a decimal
// column delivered as "25000.00") parsed; missing or null gives 0. Anything else (other
// text, "NaN", "Infinity", a boolean, a list) is a MalformedRowError, never 0.
double amount(const QJsonObject& row, const QString& key);

// A number truncated to an integer (15.0 -> 15); `fallback` for anything else.
int integerOr(const QJsonObject& row, const QString& key, int fallback);

// The text form of any JSON value: 1 -> "1", 1.5 -> "1.5", true -> "true",
// texts unchanged, arrays and objects as compact JSON, null -> "null".
QString textForm(const QJsonValue& value);

// A list whose elements each become their text form. Missing or null gives an empty
// list; any other non-list value gives an empty list when `strict` is false and is a
// MalformedRowError when it is true.
QStringList textList(const QJsonObject& row, const QString& key, bool strict, const char* record);

// A calendar date read leniently: "2025-03-05", a full ISO-8601 date-time (its own
// calendar date) or absent for null, a missing key or an unparsable text.
std::optional<QDate> lenientDate(const QJsonObject& row, const QString& key);

// A calendar date written as the backend's date text: year padded to four digits, month
// and day to two, joined by "-".
QString dateText(const QDate& date);
// The date part of a date-time as it stands (its own calendar fields, no time zone shift).
QString dateText(const QDateTime& dateTime);

// An optional id written as null when it is absent or empty.
QJsonValue idOrNull(const std::optional<QString>& id);
QJsonValue textOrNull(const std::optional<QString>& text);

// The "name" of a joined "projects" object, when the row carries one.
std::optional<QString> joinedProjectName(const QJsonObject& row, const char* record);

} // namespace nv::records
