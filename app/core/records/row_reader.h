#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

namespace nv {

// A backend row that lacks a required key or carries a value of the wrong type.
// The whole read fails; no record is built partially.
class MalformedRowError : public std::runtime_error {
public:
    explicit MalformedRowError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Typed reads of backend rows (maps with snake_case keys). "Absent" means the key
// is missing or null; a present value of another type is a MalformedRowError.
namespace rows {

QString requiredText(const QJsonObject& row, const QString& key, const char* record);
std::optional<QString> optionalText(const QJsonObject& row, const QString& key, const char* record);
std::optional<bool> optionalBool(const QJsonObject& row, const QString& key, const char* record);
std::optional<double> optionalNumber(const QJsonObject& row, const QString& key, const char* record);
// The value when it is an object; nullopt when absent; an error for any other type.
std::optional<QJsonObject> optionalObject(const QJsonObject& row, const QString& key, const char* record);
// ISO-8601 text parsed; `fallback` when absent; unparsable text is an error.
QDateTime dateTimeOr(const QJsonObject& row, const QString& key, const QDateTime& fallback,
                     const char* record);

// Parses the ISO-8601 texts the backend writes ("2025-06-01T10:00:00.123456+00:00",
// also with a space separator or a short "+00" offset). Invalid when it cannot.
QDateTime parseIsoDateTime(const QString& text);

} // namespace rows
} // namespace nv
