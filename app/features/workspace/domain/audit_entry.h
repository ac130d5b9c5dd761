#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nv {

// One line of the studio's money trail ("audit_log"): who created, changed or deleted
// which expense, revenue, subscription or employee, or changed the starting balance.
struct AuditEntry {
    QString id;
    QString tableName; // "expenses", "revenues", "subscriptions", "employees", "workspaces"
    QString recordId;
    QString action;    // "INSERT", "UPDATE", "DELETE"
    QString changedBy; // user id; empty when the change came from no signed-in user
    QDateTime changedAt;
    QJsonObject oldData;
    QJsonObject newData;

    // Throws MalformedRowError without "id", "table_name", "action" or "changed_at".
    static AuditEntry fromMap(const QJsonObject& map);
    bool operator==(const AuditEntry&) const = default;
};

namespace audit {

// The record kinds the trail covers, in the order the filter offers them.
const QStringList& kinds();
// "Gider", "Gelir", "Abonelik", "Çalışan", "Stüdyo Kasası"; the table name for others.
QString kindLabel(const QString& tableName);
// "Oluşturdu", "Düzenledi", "Sildi".
QString actionLabel(const QString& action);
// What the record was: an expense's description, a subscription's or employee's name,
// a revenue's source; for the starting balance "Başlangıç sermayesi".
QString recordTitle(const AuditEntry& e);
// The amount the record carried after the change (before it, for a deletion).
std::optional<double> amountOf(const AuditEntry& e);
// For a change: the fields that differ, each "Label: old → new" (values as stored;
// amounts through `money`). Internal columns (ids, timestamps) are left out.
QStringList changedFields(const AuditEntry& e, const std::function<QString(double)>& money);

} // namespace audit

} // namespace nv
