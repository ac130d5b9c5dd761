/*
 * Turns rows of the money trail into AuditEntry values and builds the Turkish text the trail shows
 * for each entry: a kind label, an action label, a record title, an amount, and, for updates, a
 * "Label: old → new" line per changed field. Every reader takes newData first and falls back to
 * oldData when newData is empty, which is what a deletion carries. changedFields takes its columns
 * from the per-table list in fieldsOf. It uses number to compare and format money columns and
 * plain for all other values.
 */
#include "audit_entry.h"

#include "core/records/row_reader.h"

#include <QJsonArray>
#include <QJsonValue>

#include <functional>

namespace nv {

// Fields read through rows::requiredText throw when absent; the optional ones fall back to an
// empty string or an empty object, so callers never see an unset optional here.
AuditEntry AuditEntry::fromMap(const QJsonObject& map) {
    constexpr const char* rec = "audit_log";
    AuditEntry e;
    // A numeric id is cast to qint64 before printing, so 17.0 becomes "17" rather than a decimal
    // form.
    const QJsonValue id = map.value(QStringLiteral("id"));
    // The trail's id is a number; accept its text form as well.
    e.id = id.isDouble() ? QString::number(qint64(id.toDouble()))
                         : rows::requiredText(map, QStringLiteral("id"), rec);
    e.tableName = rows::requiredText(map, QStringLiteral("table_name"), rec);
    e.recordId = rows::optionalText(map, QStringLiteral("record_id"), rec).value_or(QString());
    e.action = rows::requiredText(map, QStringLiteral("action"), rec);
    e.changedBy = rows::optionalText(map, QStringLiteral("changed_by"), rec).value_or(QString());
    // A missing or non-text changed_at throws in requiredText before any date parsing happens.
    e.changedAt = rows::parseIsoDateTime(rows::requiredText(map, QStringLiteral("changed_at"), rec));
    e.oldData = rows::optionalObject(map, QStringLiteral("old_data"), rec).value_or(QJsonObject());
    e.newData = rows::optionalObject(map, QStringLiteral("new_data"), rec).value_or(QJsonObject());
    return e;
}

namespace audit {

namespace {

// One column worth naming in a change: key is the row's column, label is the text shown, and money
// marks values that are compared numerically and formatted through the caller's money callback.
struct FieldName {
    const char* key;
    const char* label;
    bool money;
};

// The columns worth naming in a change, per table.
const QList<FieldName>& fieldsOf(const QString& table) {
    // The lists are function-local statics, built on the first call and returned by reference
    // afterwards.
    static const QList<FieldName> expenses{{"amount", "Tutar", true},
                                           {"description", "Açıklama", false},
                                           {"category", "Kategori", false},
                                           {"date", "Tarih", false},
                                           {"payment_method", "Ödeme Yöntemi", false},
                                           {"project_id", "Proje", false},
                                           {"receipt_url", "Fiş", false}};
    static const QList<FieldName> revenues{{"amount", "Tutar", true},
                                           {"source", "Kaynak", false},
                                           {"date", "Tarih", false},
                                           {"project_id", "Proje", false}};
    static const QList<FieldName> subscriptions{{"amount", "Tutar", true},
                                                {"name", "Ad", false},
                                                {"billing_cycle", "Ödeme Döngüsü", false},
                                                {"start_date", "Başlangıç", false},
                                                {"shared_across_projects", "Projeler", false}};
    static const QList<FieldName> employees{{"base_salary", "Maaş", true},
                                            {"employer_cost", "İşveren Maliyeti", true},
                                            {"full_name", "Ad Soyad", false},
                                            {"role_title", "Unvan", false},
                                            {"department", "Departman", false},
                                            {"employment_type", "Çalışma Şekli", false},
                                            {"status", "Durum", false},
                                            {"hire_date", "İşe Giriş", false},
                                            {"termination_date", "Ayrılış", false},
                                            {"payment_day", "Ödeme Günü", false}};
    static const QList<FieldName> workspaces{{"starting_balance", "Başlangıç sermayesi", true}};
    // Any table not named below gets this empty list, so changedFields lists nothing for it.
    static const QList<FieldName> none;
    if (table == u"expenses") return expenses;
    if (table == u"revenues") return revenues;
    if (table == u"subscriptions") return subscriptions;
    if (table == u"employees") return employees;
    if (table == u"workspaces") return workspaces;
    return none;
}

// Accepts numbers and numeric text: "1200.00" gives 1200, while "abc", null or a bool give
// nullopt.
std::optional<double> number(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

// Null, missing and empty text all show as "—", and bools as "evet"/"hayır". Arrays are joined
// with ", " item by item, and an empty array shows as "—". Objects show only "…".
QString plain(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return QStringLiteral("—");
    if (v.isString()) return v.toString().isEmpty() ? QStringLiteral("—") : v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("evet") : QStringLiteral("hayır");
    if (v.isDouble()) return QString::number(v.toDouble());
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue& x : v.toArray()) parts << plain(x);
        return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(", "));
    }
    return QStringLiteral("…");
}

} // namespace

const QStringList& kinds() {
    static const QStringList k{QStringLiteral("expenses"), QStringLiteral("revenues"),
                               QStringLiteral("subscriptions"), QStringLiteral("employees"),
                               QStringLiteral("workspaces")};
    return k;
}

QString kindLabel(const QString& t) {
    if (t == u"expenses") return QStringLiteral("Gider");
    if (t == u"revenues") return QStringLiteral("Gelir");
    if (t == u"subscriptions") return QStringLiteral("Abonelik");
    if (t == u"employees") return QStringLiteral("Çalışan");
    if (t == u"workspaces") return QStringLiteral("Stüdyo Kasası");
    return t;
}

QString actionLabel(const QString& a) {
    if (a == u"INSERT") return QStringLiteral("Oluşturdu");
    if (a == u"UPDATE") return QStringLiteral("Düzenledi");
    if (a == u"DELETE") return QStringLiteral("Sildi");
    return a;
}

QString recordTitle(const AuditEntry& e) {
    // A deletion leaves newData empty, so the title comes from the old row.
    const QJsonObject row = e.newData.isEmpty() ? e.oldData : e.newData;
    auto text = [&](const char* key) { return row.value(QString::fromLatin1(key)).toString().trimmed(); };
    QString title;
    if (e.tableName == u"expenses") title = text("description");
    else if (e.tableName == u"subscriptions") title = text("name");
    else if (e.tableName == u"employees") title = text("full_name");
    else if (e.tableName == u"revenues") title = text("source");
    else if (e.tableName == u"workspaces") return QStringLiteral("Başlangıç sermayesi");
    // An expense without a description gives "Gider kaydı", and an unknown table "foo" gives "foo
    // kaydı".
    return title.isEmpty() ? kindLabel(e.tableName) + QStringLiteral(" kaydı") : title;
}

std::optional<double> amountOf(const AuditEntry& e) {
    const QJsonObject row = e.newData.isEmpty() ? e.oldData : e.newData;
    // The first key whose value reads as a number wins. An employee row with base_salary 5000 and
    // no amount gives 5000.
    for (const char* key : {"amount", "base_salary", "starting_balance"}) {
        const auto n = number(row.value(QString::fromLatin1(key)));
        if (n) return n;
    }
    return std::nullopt;
}

QStringList changedFields(const AuditEntry& e, const std::function<QString(double)>& money) {
    QStringList out;
    // Inserts and deletions have nothing to compare, so they return an empty list.
    if (e.action != u"UPDATE") return out;
    for (const FieldName& f : fieldsOf(e.tableName)) {
        const QString key = QString::fromLatin1(f.key);
        const QJsonValue before = e.oldData.value(key);
        const QJsonValue after = e.newData.value(key);
        // A column missing on both sides is undefined on both, so it compares equal and is
        // skipped.
        if (before == after) continue;
        const auto shown = [&](const QJsonValue& v) {
            // The money callback is used only for money columns whose value parses as a number and
            // only when a callback was given. Everything else goes through plain.
            const auto n = f.money ? number(v) : std::nullopt;
            return n && money ? money(*n) : plain(v);
        };
        if (f.money) {
            const auto a = number(before), b = number(after);
            if (a && b && *a == *b) continue; // 1200 and "1200.00" are the same amount
        }
        // Changing amount from 100 to 150 gives "Tutar: " followed by money(100), then " → " and
        // money(150).
        out << QString::fromUtf8(f.label) + QStringLiteral(": ") + shown(before) + QStringLiteral(" → ") +
                   shown(after);
    }
    return out;
}

} // namespace audit

} // namespace nv
