#pragma once

#include "nv/backend/error.h"
#include "nv/backend/http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <optional>

namespace nv::backend {

class AuthClient;
class StreamBuilder;
class RealtimeClient;

enum class CountOption { Exact, Planned, Estimated };

// Text form of a filter value as the REST service reads it (true/false, null, numbers,
// ISO dates, text as it stands).
QString filterValueText(const QVariant& value);
// One value of an `in` list: quoted (with \" and \\ escapes) when it holds a reserved character.
QString inListItem(const QVariant& value);
// Percent-encodes a query key or value, keeping the REST syntax characters readable.
QByteArray encodeQueryComponent(const QString& s);

// Filters, ordering and paging on a request to one table; ends in execute(), single(),
// maybeSingle() or count(). Update and delete always ask for the changed rows and fail
// with ErrorKind::NoRowsAffected when there are none.
class FilterBuilder {
public:
    enum class Shape { Many, Single, MaybeSingle, Count };

    FilterBuilder& eq(const QString& column, const QVariant& value);
    FilterBuilder& neq(const QString& column, const QVariant& value);
    FilterBuilder& gt(const QString& column, const QVariant& value);
    FilterBuilder& gte(const QString& column, const QVariant& value);
    FilterBuilder& lt(const QString& column, const QVariant& value);
    FilterBuilder& lte(const QString& column, const QVariant& value);
    FilterBuilder& like(const QString& column, const QString& pattern);
    FilterBuilder& ilike(const QString& column, const QString& pattern);
    FilterBuilder& is(const QString& column, const QVariant& value); // null, true or false
    FilterBuilder& in(const QString& column, const QVariantList& values);
    FilterBuilder& filter(const QString& column, const QString& op, const QVariant& value);
    // Rows that match any of the filters, written as the interface takes them:
    // "updated_at.gt.2026-01-01,and(updated_at.eq.2026-01-01,id.gt.5)".
    FilterBuilder& orFilter(const QString& filters);
    FilterBuilder& order(const QString& column, bool ascending = true,
                         std::optional<bool> nullsFirst = std::nullopt, const QString& referencedTable = {});
    FilterBuilder& limit(int rows, const QString& referencedTable = {});
    FilterBuilder& range(int from, int to, const QString& referencedTable = {});
    // On a write: return the written rows with these columns.
    FilterBuilder& select(const QString& columns = QStringLiteral("*"));

    // Sends with this session's access token instead of the signed-in one (a session that
    // is not current yet).
    FilterBuilder& withAccessToken(const QString& accessToken);

    // The exact request that the given ending sends (without the client's auth headers).
    HttpRequest buildRequest(Shape shape = Shape::Many) const;

    QCoro::Task<QJsonArray> execute() const;
    QCoro::Task<QJsonObject> single() const;
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;
    QCoro::Task<qint64> count(CountOption option = CountOption::Exact) const;

private:
    friend class QueryBuilder;
    FilterBuilder(AuthClient* gateway, QUrl tableUrl, QString table);
    void add(const QString& key, const QString& value);
    void set(const QString& key, const QString& value);

    AuthClient* m_gateway = nullptr;
    QUrl m_tableUrl;
    QString m_table;
    QByteArray m_method = "GET";
    QList<QPair<QString, QString>> m_query;
    QList<QByteArray> m_prefer;
    std::optional<QByteArray> m_body;
    bool m_isWrite = false;
    bool m_requireRows = false; // update and delete
    QString m_accessToken;
};

// client.from(table)
class QueryBuilder {
public:
    QueryBuilder(AuthClient* gateway, RealtimeClient* realtime, QUrl restUrl, QString table);

    FilterBuilder select(const QString& columns = QStringLiteral("*")) const;
    FilterBuilder insert(const QJsonObject& row) const;
    FilterBuilder insert(const QJsonArray& rows) const;
    FilterBuilder update(const QJsonObject& values) const;
    FilterBuilder upsert(const QJsonObject& row, const QString& onConflict = {},
                         bool ignoreDuplicates = false) const;
    FilterBuilder upsert(const QJsonArray& rows, const QString& onConflict = {},
                         bool ignoreDuplicates = false) const;
    FilterBuilder remove() const;
    // A change stream of this table, keyed by the given primary key columns.
    StreamBuilder stream(const QStringList& primaryKey = {QStringLiteral("id")}) const;

private:
    FilterBuilder base(const QByteArray& method) const;
    FilterBuilder write(const QByteArray& method, const QJsonValue& body) const;

    AuthClient* m_gateway;
    RealtimeClient* m_realtime;
    QUrl m_tableUrl;
    QString m_table;
};

// Procedure call: POST /rest/v1/rpc/<name>.
HttpRequest buildRpcRequest(const QUrl& restUrl, const QString& name, const QJsonObject& params);
// Parses any JSON text, scalars included; an empty body is null.
QJsonValue parseJsonValue(const QByteArray& body, Service service);

} // namespace nv::backend
