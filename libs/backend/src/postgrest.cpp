/*
 * Builds PostgREST requests and reads their answers. QueryBuilder fixes the table URL and makes
 * one FilterBuilder per operation, setting its HTTP method, JSON body, Prefer entries and whether
 * a write must affect at least one row. FilterBuilder gathers ordered query pairs from filters,
 * ordering, paging and column choice, and buildRequest turns them into an HttpRequest whose Accept
 * and Prefer headers depend on the requested shape. execute, single, maybeSingle and count send
 * that request through the AuthClient and check the body's shape, turning empty writes and wrong
 * row counts into BackendErrors. parseJsonValue reads any JSON body, scalars included.
 */
#include "nv/backend/postgrest.h"

#include <cctype>

#include "nv/backend/auth_client.h"
#include "nv/backend/stream.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>

namespace nv::backend {

// Renders a filter value as PostgREST text: null or invalid becomes "null", and doubles use 17
// significant digits so they survive the round trip (0.1 becomes "0.10000000000000001"). Dates use
// ISO form, JSON arrays and objects become compact JSON, and any other type uses
// QVariant::toString.
QString filterValueText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QJsonValue: {
        const QJsonValue v = value.toJsonValue();
        if (v.isString()) return v.toString();
        if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
        if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    }
    default: return value.toString();
    }
}

// Quotes only string values that contain a reserved character: a,b becomes "a,b", while the same
// text as a number or date stays bare.
QString inListItem(const QVariant& value) {
    const QString s = filterValueText(value);
    const bool textual = value.typeId() == QMetaType::QString ||
                         (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isString());
    static const QString reserved = QStringLiteral(",.:()\"\\ ");
    bool needsQuotes = false;
    if (textual)
        for (QChar c : s)
            if (reserved.contains(c)) needsQuotes = true;
    if (!needsQuotes) return s;
    QString q = s;
    // Backslashes are doubled before quotes are escaped, so the backslash added before each quote
    // is not doubled again.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Leaves the PostgREST syntax characters ,()*:! readable in the URL and percent-encodes the rest
// outside the unreserved set.
QByteArray encodeQueryComponent(const QString& s) {
    return QUrl::toPercentEncoding(s, QByteArrayLiteral(",()*:!"));
}

// --- FilterBuilder ---------------------------------------------------------------------

FilterBuilder::FilterBuilder(AuthClient* gateway, QUrl tableUrl, QString table)
    : m_gateway(gateway), m_tableUrl(std::move(tableUrl)), m_table(std::move(table)) {}

// Keeps earlier pairs with the same key, so several filters on one column are all sent.
void FilterBuilder::add(const QString& key, const QString& value) { m_query.append({key, value}); }

// Replaces the value of the first pair with this key in place, keeping its position; without a
// match the pair is appended.
void FilterBuilder::set(const QString& key, const QString& value) {
    for (auto& kv : m_query)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    m_query.append({key, value});
}

// Produces pairs such as column=eq.5 from the operator and the rendered value.
FilterBuilder& FilterBuilder::filter(const QString& column, const QString& op, const QVariant& value) {
    add(column, op + QLatin1Char('.') + filterValueText(value));
    return *this;
}

// The filters text goes in unescaped inside the parentheses, so the caller must supply it already
// in PostgREST syntax.
FilterBuilder& FilterBuilder::orFilter(const QString& filters) {
    add(QStringLiteral("or"), QLatin1Char('(') + filters + QLatin1Char(')'));
    return *this;
}

FilterBuilder& FilterBuilder::eq(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("eq"), v);
}
FilterBuilder& FilterBuilder::neq(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("neq"), v);
}
FilterBuilder& FilterBuilder::gt(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("gt"), v);
}
FilterBuilder& FilterBuilder::gte(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("gte"), v);
}
FilterBuilder& FilterBuilder::lt(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("lt"), v);
}
FilterBuilder& FilterBuilder::lte(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("lte"), v);
}

FilterBuilder& FilterBuilder::like(const QString& c, const QString& pattern) {
    return filter(c, QStringLiteral("like"), pattern);
}

FilterBuilder& FilterBuilder::ilike(const QString& c, const QString& pattern) {
    return filter(c, QStringLiteral("ilike"), pattern);
}

FilterBuilder& FilterBuilder::is(const QString& c, const QVariant& v) {
    return filter(c, QStringLiteral("is"), v);
}

// Values that render to the same item are sent once; an empty list gives "in.()".
FilterBuilder& FilterBuilder::in(const QString& column, const QVariantList& values) {
    QStringList items;
    for (const QVariant& v : values) {
        const QString item = inListItem(v);
        if (!items.contains(item)) items.append(item);
    }
    add(column, QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')'));
    return *this;
}

// Later calls extend the same order key, so order("a") then order("b", false) gives
// "a.asc,b.desc"; nulls placement is added only when given.
FilterBuilder& FilterBuilder::order(const QString& column, bool ascending, std::optional<bool> nullsFirst,
                                    const QString& referencedTable) {
    const QString key =
        referencedTable.isEmpty() ? QStringLiteral("order") : referencedTable + QStringLiteral(".order");
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nullsFirst) term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    for (auto& kv : m_query)
        if (kv.first == key) {
            kv.second += QLatin1Char(',') + term;
            return *this;
        }
    add(key, term);
    return *this;
}

// Uses set, so the last call wins for the same table.
FilterBuilder& FilterBuilder::limit(int rows, const QString& referencedTable) {
    set(referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit"),
        QString::number(rows));
    return *this;
}

// Both bounds are inclusive: range(10, 19) gives offset 10 and limit 10.
FilterBuilder& FilterBuilder::range(int from, int to, const QString& referencedTable) {
    const QString prefix = referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
    set(prefix + QStringLiteral("offset"), QString::number(from));
    set(prefix + QStringLiteral("limit"), QString::number(to - from + 1));
    return *this;
}

namespace {
// A double quote toggles the quoted state, so a name with a space inside quotes keeps the space.
QString stripWhitespace(const QString& columns) {
    // Spaces go, except inside quoted names.
    QString out;
    bool quoted = false;
    for (QChar c : columns) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c.isSpace() && !quoted) continue;
        out.append(c);
    }
    return out;
}
} // namespace

// On writes, a select replaces any earlier return= preference so the changed rows come back with
// the chosen columns.
FilterBuilder& FilterBuilder::select(const QString& columns) {
    set(QStringLiteral("select"), stripWhitespace(columns));
    if (m_isWrite) {
        m_prefer.removeIf([](const QByteArray& p) { return p.startsWith("return="); });
        m_prefer.append("return=representation");
    }
    return *this;
}

HttpRequest FilterBuilder::buildRequest(Shape shape) const {
    HttpRequest r;
    // A count on a read uses HEAD because only the Content-Range header is needed; a count on a
    // write keeps the write's method.
    r.method = (shape == Shape::Count && !m_isWrite) ? QByteArray("HEAD") : m_method;
    QByteArray query;
    for (const auto& [k, v] : m_query) {
        if (!query.isEmpty()) query += '&';
        query += encodeQueryComponent(k) + '=' + encodeQueryComponent(v);
    }
    // The query is appended to the already encoded table URL and parsed strictly, so the encoding
    // done above is not applied twice.
    QByteArray url = m_tableUrl.toEncoded();
    if (!query.isEmpty()) url += '?' + query;
    r.url = QUrl::fromEncoded(url, QUrl::StrictMode);

    QList<QByteArray> prefer = m_prefer;
    // The object Accept type asks the server to answer with one object and to reject zero or
    // several rows.
    if (shape == Shape::Single) r.setHeader("Accept", "application/vnd.pgrst.object+json");
    else r.setHeader("Accept", "application/json");
    if (shape == Shape::Count) prefer.append("count=exact");
    // All preferences go into one comma-joined Prefer header rather than repeated headers.
    if (!prefer.isEmpty()) r.setHeader("Prefer", prefer.join(','));
    if (m_body) {
        r.setHeader("Content-Type", "application/json");
        r.body = *m_body;
    }
    // Empty unless withAccessToken was called.
    r.bearerToken = m_accessToken;
    return r;
}

namespace {
// Parses REST bodies, throwing a Parse error tagged with the REST service on invalid JSON.
QJsonValue parseBody(const HttpResponse& res) { return parseJsonValue(res.body, Service::Rest); }

// An empty body (null) becomes an empty list, and a single object becomes a one-element list. When
// requireRows is set, as for update and remove, an empty result throws NoRowsAffected.
QCoro::Task<QJsonArray> runMany(AuthClient* gw, HttpRequest r, QString table, bool requireRows) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Rest);
    const QJsonValue v = parseBody(res);
    QJsonArray rows;
    if (v.isArray()) rows = v.toArray();
    else if (v.isObject()) rows.append(v);
    else if (!v.isNull())
        throw BackendError(ErrorKind::Parse, Service::Rest,
                           QStringLiteral("expected rows from \"%1\"").arg(table), {}, res.status);
    if (requireRows && rows.isEmpty())
        throw BackendError(
            ErrorKind::NoRowsAffected, Service::Rest,
            QStringLiteral("No row of \"%1\" was changed: none matched, or access was refused").arg(table),
            QStringLiteral("no_rows_affected"), res.status);
    co_return rows;
}

QCoro::Task<QJsonObject> runSingle(AuthClient* gw, HttpRequest r, QString table, bool requireRows) {
    // Uses send rather than sendChecked so that an error status can be examined here before it is
    // thrown.
    const HttpResponse res = co_await gw->send(std::move(r), Service::Rest);
    if (!res.ok()) {
        BackendError e = errorFromHttp(Service::Rest, res.status, res.body);
        // A single-row write that matched nothing is the same failure as a list write.
        if (requireRows && e.code() == QLatin1String("PGRST116") &&
            e.details().contains(QLatin1String("0 rows")))
            throw BackendError(
                ErrorKind::NoRowsAffected, Service::Rest,
                QStringLiteral("No row of \"%1\" was changed: none matched, or access was refused")
                    .arg(table),
                QStringLiteral("no_rows_affected"), res.status);
        throw e;
    }
    // An object is taken as is, and a one-element array of an object is unwrapped; anything else
    // is an error.
    const QJsonValue v = parseBody(res);
    if (v.isObject()) co_return v.toObject();
    if (v.isArray() && v.toArray().size() == 1 && v.toArray().first().isObject())
        co_return v.toArray().first().toObject();
    if (requireRows && (v.isNull() || (v.isArray() && v.toArray().isEmpty())))
        throw BackendError(
            ErrorKind::NoRowsAffected, Service::Rest,
            QStringLiteral("No row of \"%1\" was changed: none matched, or access was refused").arg(table),
            QStringLiteral("no_rows_affected"), res.status);
    // Mirrors PostgREST's own error for a wrong row count, with code PGRST116 and status 406.
    throw BackendError(ErrorKind::Http, Service::Rest,
                       QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                       QStringLiteral("PGRST116"), 406);
}

// Sent with a plain JSON Accept, so zero rows give nullopt instead of an error; more than one row
// throws PGRST116 with the row count in its details.
QCoro::Task<std::optional<QJsonObject>> runMaybeSingle(AuthClient* gw, HttpRequest r, QString table,
                                                       bool requireRows) {
    const QJsonArray rows = co_await runMany(gw, std::move(r), table, requireRows);
    if (rows.isEmpty()) co_return std::nullopt;
    if (rows.size() > 1)
        throw BackendError(ErrorKind::Http, Service::Rest,
                           QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                           QStringLiteral("PGRST116"), 406)
            .withDetails(QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                                        "requires 1 row")
                             .arg(rows.size()));
    co_return rows.first().toObject();
}

// Reads the total after the slash of Content-Range: "0-24/312" gives 312. A total of "*" or a
// missing header fails to parse and throws a Parse error.
QCoro::Task<qint64> runCount(AuthClient* gw, HttpRequest r) {
    const HttpResponse res = co_await gw->sendChecked(std::move(r), Service::Rest);
    const QByteArray range = res.header("Content-Range");
    bool ok = false;
    const qint64 n = range.mid(range.indexOf('/') + 1).toLongLong(&ok);
    if (!ok)
        throw BackendError(ErrorKind::Parse, Service::Rest, QStringLiteral("the answer carries no row count"),
                           {}, res.status);
    co_return n;
}
} // namespace

// Each built request carries this token as its bearer token.
FilterBuilder& FilterBuilder::withAccessToken(const QString& accessToken) {
    m_accessToken = accessToken;
    return *this;
}

// The request is built at call time, so changes to the builder after this call do not affect it.
QCoro::Task<QJsonArray> FilterBuilder::execute() const {
    return runMany(m_gateway, buildRequest(Shape::Many), m_table, m_requireRows);
}

QCoro::Task<QJsonObject> FilterBuilder::single() const {
    return runSingle(m_gateway, buildRequest(Shape::Single), m_table, m_requireRows);
}

QCoro::Task<std::optional<QJsonObject>> FilterBuilder::maybeSingle() const {
    return runMaybeSingle(m_gateway, buildRequest(Shape::MaybeSingle), m_table, m_requireRows);
}

// buildRequest already added count=exact, so that entry is rewritten to the chosen count mode and
// any other preferences are kept.
QCoro::Task<qint64> FilterBuilder::count(CountOption option) const {
    HttpRequest r = buildRequest(Shape::Count);
    QByteArray prefer = r.header("Prefer");
    const char* name = option == CountOption::Exact     ? "count=exact"
                       : option == CountOption::Planned ? "count=planned"
                                                        : "count=estimated";
    prefer.replace("count=exact", name);
    r.setHeader("Prefer", prefer);
    return runCount(m_gateway, std::move(r));
}

// --- QueryBuilder ----------------------------------------------------------------------

QueryBuilder::QueryBuilder(AuthClient* gateway, RealtimeClient* realtime, QUrl restUrl, QString table)
    : m_gateway(gateway), m_realtime(realtime), m_table(std::move(table)) {
    // The table name is percent-encoded and added as one path segment after the REST base path.
    QUrl u = restUrl;
    u.setPath(restUrl.path() + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(m_table)),
              QUrl::StrictMode);
    m_tableUrl = u;
}

FilterBuilder QueryBuilder::base(const QByteArray& method) const {
    FilterBuilder b(m_gateway, m_tableUrl, m_table);
    b.m_method = method;
    return b;
}

// Only objects and arrays become a body; remove passes a null value and so sends none.
FilterBuilder QueryBuilder::write(const QByteArray& method, const QJsonValue& body) const {
    FilterBuilder b = base(method);
    b.m_isWrite = true;
    if (body.isObject()) b.m_body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray()) b.m_body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return b;
}

FilterBuilder QueryBuilder::select(const QString& columns) const {
    FilterBuilder b = base("GET");
    b.select(columns);
    return b;
}

namespace {
// Rows of a multi-row insert may name different columns; the service fills the missing
// ones with their defaults when told the full column list.
QString columnsOf(const QJsonArray& rows) {
    // Gathers every key in order of first appearance, so rows {a, b} and {c} give "a,b,c";
    // QJsonObject keys come sorted within each row.
    QStringList cols;
    for (const QJsonValue& r : rows)
        for (const QString& k : r.toObject().keys())
            if (!cols.contains(k)) cols.append(k);
    return cols.join(QLatin1Char(','));
}
} // namespace

FilterBuilder QueryBuilder::insert(const QJsonObject& row) const {
    FilterBuilder b = write("POST", row);
    // return=minimal asks the server for an empty body, which runMany reads as zero rows.
    b.m_prefer.append("return=minimal");
    return b;
}

FilterBuilder QueryBuilder::insert(const QJsonArray& rows) const {
    FilterBuilder b = write("POST", rows);
    b.m_prefer.append("return=minimal");
    // missing=default together with the columns list fills fields that a row omits with their
    // column defaults instead of null.
    b.m_prefer.append("missing=default");
    b.set(QStringLiteral("columns"), columnsOf(rows));
    return b;
}

FilterBuilder QueryBuilder::update(const QJsonObject& values) const {
    FilterBuilder b = write("PATCH", values);
    b.m_prefer.append("return=representation");
    // An update that matches no row, or is refused, then throws NoRowsAffected instead of
    // returning nothing.
    b.m_requireRows = true;
    return b;
}

FilterBuilder QueryBuilder::upsert(const QJsonObject& row, const QString& onConflict,
                                   bool ignoreDuplicates) const {
    FilterBuilder b = write("POST", row);
    // ignore-duplicates leaves existing rows untouched on conflict; merge-duplicates overwrites
    // them with the new values.
    b.m_prefer.append(ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    b.m_prefer.append("return=minimal");
    // Without onConflict the server picks the conflict target itself.
    if (!onConflict.isEmpty()) b.set(QStringLiteral("on_conflict"), onConflict);
    return b;
}

FilterBuilder QueryBuilder::upsert(const QJsonArray& rows, const QString& onConflict,
                                   bool ignoreDuplicates) const {
    FilterBuilder b = write("POST", rows);
    b.m_prefer.append(ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    b.m_prefer.append("return=minimal");
    b.m_prefer.append("missing=default");
    if (!onConflict.isEmpty()) b.set(QStringLiteral("on_conflict"), onConflict);
    b.set(QStringLiteral("columns"), columnsOf(rows));
    return b;
}

FilterBuilder QueryBuilder::remove() const {
    FilterBuilder b = write("DELETE", QJsonValue());
    b.m_prefer.append("return=representation");
    // Like update, a delete that removes nothing throws NoRowsAffected.
    b.m_requireRows = true;
    return b;
}

// Hands the same gateway, realtime client, table URL and key columns to StreamBuilder.
StreamBuilder QueryBuilder::stream(const QStringList& primaryKey) const {
    return StreamBuilder(m_gateway, m_realtime, m_tableUrl, m_table, primaryKey);
}

// Calls a database function by POSTing its parameters as a JSON object under rpc/<name>; no bearer
// token is set here.
HttpRequest buildRpcRequest(const QUrl& restUrl, const QString& name, const QJsonObject& params) {
    HttpRequest r;
    r.method = "POST";
    QUrl u = restUrl;
    u.setPath(restUrl.path() + QStringLiteral("/rpc/") + QString::fromUtf8(QUrl::toPercentEncoding(name)),
              QUrl::StrictMode);
    r.url = u;
    r.setHeader("Content-Type", "application/json");
    r.setHeader("Accept", "application/json");
    r.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    return r;
}

// Returns Null for an empty or whitespace-only body, such as a body with no content.
QJsonValue parseJsonValue(const QByteArray& body, Service service) {
    qsizetype first = 0;
    while (first < body.size() && std::isspace(static_cast<unsigned char>(body.at(first)))) ++first;
    if (first == body.size()) return QJsonValue(QJsonValue::Null);
    QJsonParseError pe;
    const char head = body.at(first);
    if (head == '[' || head == '{') {
        // Lists and objects (nearly every answer, some of them megabytes) parse in place.
        const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
        if (pe.error == QJsonParseError::NoError)
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    } else {
        // Wrapping lets scalars (a procedure's boolean) parse too.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + body.trimmed() + "]", &pe);
        // Wrapping "true" gives "[true]", whose single element is returned; text such as "1 2"
        // fails to parse and falls through to the error.
        if (pe.error == QJsonParseError::NoError && doc.array().size() == 1) return doc.array().first();
    }
    // Carries Qt's parse error message for either path.
    throw BackendError(ErrorKind::Parse, service,
                       QStringLiteral("the answer is not valid JSON: %1").arg(pe.errorString()));
}

} // namespace nv::backend
