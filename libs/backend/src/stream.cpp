/*
 * Keeps a local, sorted copy of one table's watched rows in step with the server, and turns text
 * cells from the change feed into typed JSON. RowSet holds the rows twice: as a list sorted by the
 * order column and then the primary key, and as a hash from key text to row. It applies inserts,
 * updates and deletes by binary-search insertion and removal. RowStream subscribes a realtime
 * channel for the table, reads the full list in pages or catches up through a callback, and emits
 * rowsChanged. A change that arrives during a load only sets a dirty flag, which makes the load
 * run again. StreamBuilder collects the filter, order, seed rows and catch-up callback, and listen
 * creates and starts the stream.
 */
#include "nv/backend/stream.h"

#include "nv/backend/auth_client.h"
#include "nv/backend/postgrest.h"
#include "nv/backend/realtime.h"

#include <QDebug>
#include <QJsonDocument>

#include <algorithm>

namespace nv::backend {

// --- conversion ------------------------------------------------------------------------

namespace {
// Type names are matched exactly, so "int4" counts as numeric but "_int4" does not; array types
// are handled by the underscore branch in convertCell.
bool isNumericType(const QString& t) {
    static const QStringList numeric{
        QStringLiteral("int2"),    QStringLiteral("int4"),     QStringLiteral("int8"),
        QStringLiteral("float4"),  QStringLiteral("float8"),   QStringLiteral("numeric"),
        QStringLiteral("oid"),     QStringLiteral("smallint"), QStringLiteral("integer"),
        QStringLiteral("bigint"),  QStringLiteral("real"),     QStringLiteral("double precision"),
        QStringLiteral("decimal"), QStringLiteral("money")};
    return numeric.contains(t);
}

// Strips the first and last characters as braces and splits on unquoted commas. For element type
// int4, the text {1,"a b",NULL} gives [1, "a b", null]: the 1 goes through convertCell, the quoted
// element stays a string, and the bare NULL becomes JSON null.
QJsonValue parseArrayLiteral(const QString& elementType, const QString& text) {
    // Postgres array text: {a,b,"c d"}; nested arrays are left as text.
    const QString inner = text.mid(1, text.size() - 2);
    QJsonArray out;
    if (inner.isEmpty()) return out;
    QString cur;
    // The quoted flag tracks whether the scan is inside quotes. The wasQuoted flag remembers that
    // the current element had quotes, so a quoted "NULL" or "5" stays literal text.
    bool quoted = false, escaped = false, wasQuoted = false;
    auto flush = [&] {
        // Only an unquoted NULL means null, which matches how array literals mark missing
        // elements.
        if (!wasQuoted && cur == QLatin1String("NULL")) out.append(QJsonValue::Null);
        else out.append(wasQuoted ? QJsonValue(cur) : convertCell(elementType, cur));
        cur.clear();
        wasQuoted = false;
    };
    // A backslash takes the next character verbatim. Quote characters only toggle the state and
    // are never appended to the element.
    for (QChar c : inner) {
        if (escaped) {
            cur.append(c);
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            wasQuoted = true;
        } else if (c == QLatin1Char(',') && !quoted) {
            flush();
        } else {
            cur.append(c);
        }
    }
    // The last element has no comma after it, so it is flushed here. The empty-inner case returned
    // earlier, so this always adds at least one element.
    flush();
    return out;
}
} // namespace

QJsonValue convertCell(const QString& type, const QJsonValue& value) {
    // Null and undefined cells become JSON null, whatever the column type.
    if (value.isNull() || value.isUndefined()) return QJsonValue::Null;
    // A leading underscore is the Postgres name form for an array of the rest of the type, for
    // example _int4 for an int4 array.
    if (type.startsWith(QLatin1Char('_'))) {
        const QString element = type.mid(1);
        if (value.isArray()) {
            QJsonArray out;
            // A cell that is already a JSON array is converted element by element with the element
            // type.
            for (const QJsonValue& v : value.toArray()) out.append(convertCell(element, v));
            return out;
        }
        // A string in {..} form is parsed as an array literal. Any other value of an array type is
        // returned as it came.
        const QString s = value.toString();
        if (s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}')))
            return parseArrayLiteral(element, s);
        return value;
    }
    // Numbers and booleans that already arrived typed pass through unchanged.
    if (!value.isString()) return value;
    const QString s = value.toString();
    if (type == QLatin1String("bool") || type == QLatin1String("boolean")) {
        // Both the short t/f form and the true/false form are accepted. Any other string is left
        // as it is.
        if (s == QLatin1String("t") || s == QLatin1String("true")) return true;
        if (s == QLatin1String("f") || s == QLatin1String("false")) return false;
        return value;
    }
    if (isNumericType(type)) {
        bool ok = false;
        // Whitespace is trimmed first, so " 42.5 " becomes 42.5. Text that does not parse as a
        // number is kept as a string.
        const double d = s.trimmed().toDouble(&ok);
        return ok ? QJsonValue(d) : value;
    }
    if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
        QJsonParseError pe;
        // The text is wrapped in brackets because QJsonDocument::fromJson only accepts an object
        // or an array at the top level. This lets a bare scalar such as 5 or "x" parse as a
        // one-element array.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + s.toUtf8() + "]", &pe);
        // Anything other than exactly one parsed value falls back to the original string.
        if (pe.error == QJsonParseError::NoError && doc.array().size() == 1) return doc.array().first();
        return value;
    }
    return value;
}

// With no column list the record is returned untouched. Otherwise each field whose name appears in
// the list is converted using its column type, and unknown fields are copied as they are. If a
// column name repeats, the last type given wins.
QJsonObject convertRecord(const QJsonArray& columns, const QJsonObject& record) {
    if (columns.isEmpty()) return record;
    QHash<QString, QString> types;
    for (const QJsonValue& c : columns) {
        const QJsonObject o = c.toObject();
        types.insert(o.value(QLatin1String("name")).toString(), o.value(QLatin1String("type")).toString());
    }
    QJsonObject out = record;
    for (auto it = out.begin(); it != out.end(); ++it) {
        const auto t = types.constFind(it.key());
        if (t != types.constEnd()) it.value() = convertCell(*t, it.value());
    }
    return out;
}

// --- ordering --------------------------------------------------------------------------

int compareJson(const QJsonValue& a, const QJsonValue& b) {
    // Null and undefined sort after every other value, so compareJson(null, 3) is 1 and two nulls
    // compare equal.
    const bool an = a.isNull() || a.isUndefined();
    const bool bn = b.isNull() || b.isUndefined();
    if (an || bn) return an == bn ? 0 : (an ? 1 : -1); // null sorts as the largest value
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Strings compare by QString::compare, which is case-sensitive.
    if (a.isString() && b.isString()) return a.toString().compare(b.toString());
    // false sorts before true.
    if (a.isBool() && b.isBool()) return int(a.toBool()) - int(b.toBool());
    // Values of different types order by rank: bool, then number, then string, then array or
    // object.
    const auto rank = [](const QJsonValue& v) {
        return v.isBool() ? 0 : v.isDouble() ? 1 : v.isString() ? 2 : 3;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    // Arrays and objects share a rank and are compared by their compact JSON text.
    const auto text = [](const QJsonValue& v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    };
    return text(a).compare(text(b));
}

namespace {
// Numbers use 17 significant digits so that distinct doubles give distinct text; 42 gives "42".
// Null, arrays and objects give an empty string, which callers treat as "no usable key".
QString keyText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}
} // namespace

RowSet::RowSet(StreamSpec shape) : m_spec(std::move(shape)) {
    // With no key columns given, the key defaults to an "id" column. The filter text is computed
    // once here so matchesFilter only converts the row side.
    if (m_spec.primaryKey.isEmpty()) m_spec.primaryKey = QStringList{QStringLiteral("id")};
    if (!m_spec.filterColumn.isEmpty()) m_filterText = filterValueText(m_spec.filterValue);
}

QString RowSet::keyOf(const QJsonObject& row) const {
    // A single key column returns its text directly, which may be empty. For several columns, a
    // row missing any part yields an empty key. Otherwise the parts are joined with a fixed
    // separator character, so {a:1, b:"x"} under key [a, b] gives "1", separator, "x".
    if (m_spec.primaryKey.size() == 1) return keyText(row.value(m_spec.primaryKey.first()));
    QStringList parts;
    for (const QString& c : m_spec.primaryKey) {
        const QString k = keyText(row.value(c));
        if (k.isEmpty()) return {};
        parts.append(k);
    }
    return parts.join(QChar(0x1f));
}

// Compares by the order column first, in the chosen direction, then by each key column ascending.
// Because the direction flips the result, nulls come last when ascending and first when
// descending. Fully equal rows return false, which gives the strict ordering that std::lower_bound
// and std::stable_sort require.
bool RowSet::lessThan(const QJsonObject& a, const QJsonObject& b) const {
    if (!m_spec.orderColumn.isEmpty()) {
        const int c = compareJson(a.value(m_spec.orderColumn), b.value(m_spec.orderColumn));
        if (c != 0) return m_spec.ascending ? c < 0 : c > 0;
    }
    for (const QString& k : m_spec.primaryKey) {
        const int c = compareJson(a.value(k), b.value(k));
        if (c != 0) return c < 0;
    }
    return false;
}

bool RowSet::matchesFilter(const QJsonObject& row) const {
    if (m_spec.filterColumn.isEmpty()) return true;
    // The row's value and the spec's value are both turned into text by filterValueText before
    // comparing. A row therefore matches only when both produce the same text.
    return filterValueText(row.value(m_spec.filterColumn).toVariant()) == m_filterText;
}

// Returns the first index whose row is not less than the given row. This is only correct while
// m_rows stays sorted by lessThan.
qsizetype RowSet::lowerBound(const QJsonObject& row) const {
    const auto it =
        std::lower_bound(m_rows.cbegin(), m_rows.cend(), row,
                         [this](const QJsonObject& e, const QJsonObject& r) { return lessThan(e, r); });
    return it - m_rows.cbegin();
}

void RowSet::reset(QList<QJsonObject> rows) {
    // The stable sort keeps the incoming order among rows that compare equal.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](const QJsonObject& a, const QJsonObject& b) { return lessThan(a, b); });
    m_byKey.clear();
    m_byKey.reserve(rows.size());
    // The key hash is rebuilt from scratch so that it describes exactly the new list.
    for (const QJsonObject& r : rows) m_byKey.insert(keyOf(r), r);
    m_rows = std::move(rows);
}

bool RowSet::removeKey(const QString& key) {
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end()) return false;
    // Binary search finds the usual position of the held copy of the row. The check below confirms
    // that the row at that position really has this key.
    qsizetype pos = lowerBound(*it);
    // If binary search lands on a different row, a linear scan by key locates the held row
    // instead.
    if (pos >= m_rows.size() || keyOf(m_rows.at(pos)) != key) {
        // Equal sort keys or a row that changed its order column outside our view.
        pos = -1;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (keyOf(m_rows.at(i)) == key) {
                pos = i;
                break;
            }
    }
    // The hash entry is erased even when the scan finds no list position. The method reports true
    // whenever the key was held.
    if (pos >= 0) m_rows.removeAt(pos);
    m_byKey.erase(it);
    return true;
}

bool RowSet::apply(ChangeType type, const QJsonObject& record, const QJsonObject& oldRecord) {
    if (type == ChangeType::Delete) {
        // Deletes take their key from the old record when one is given, and from the record
        // otherwise. The result is true only if a held row was removed.
        const QString key = keyOf(oldRecord.isEmpty() ? record : oldRecord);
        return !key.isEmpty() && removeKey(key);
    }
    const QString key = keyOf(record);
    if (key.isEmpty()) return false;
    bool changed = false;
    // An update that changes the key, for example id 5 becoming 7, first removes the row held
    // under the old key.
    if (type == ChangeType::Update && !oldRecord.isEmpty()) {
        const QString oldKey = keyOf(oldRecord);
        if (!oldKey.isEmpty() && oldKey != key) changed = removeKey(oldKey);
    }
    // A row that no longer matches the filter is dropped. The result is true if either this
    // removal or the old-key removal changed anything.
    if (!matchesFilter(record)) return removeKey(key) || changed; // moved out of the watched rows
    QJsonObject row = record;
    const auto existing = m_byKey.constFind(key);
    if (existing != m_byKey.constEnd()) {
        // Columns the change leaves out keep their held values.
        QJsonObject merged = *existing;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        row = merged;
        // An unchanged merge is a no-op. It still reports true if the old-key removal above
        // changed the set.
        if (row == *existing) return changed;
        // The row is taken out and inserted again, because its order column may have moved it.
        removeKey(key);
    }
    // New rows and changed rows both go in at their sorted position.
    m_rows.insert(lowerBound(row), row);
    m_byKey.insert(key, row);
    return true;
}

bool RowSet::applyPayload(const QJsonObject& data) {
    // The payload needs a non-empty type. Both record and old_record are converted with the same
    // column list, and any type other than INSERT, UPDATE or DELETE is ignored.
    const QString t = data.value(QLatin1String("type")).toString();
    if (t.isEmpty()) return false;
    const QJsonArray columns = data.value(QLatin1String("columns")).toArray();
    const QJsonObject record = convertRecord(columns, data.value(QLatin1String("record")).toObject());
    const QJsonObject old = convertRecord(columns, data.value(QLatin1String("old_record")).toObject());
    if (t == QLatin1String("INSERT")) return apply(ChangeType::Insert, record, old);
    if (t == QLatin1String("UPDATE")) return apply(ChangeType::Update, record, old);
    if (t == QLatin1String("DELETE")) return apply(ChangeType::Delete, record, old);
    return false;
}

// --- RowStream -------------------------------------------------------------------------

RowStream::RowStream(AuthClient* gateway, RealtimeClient* realtime, QUrl tableUrl, QString table,
                     StreamSpec shape)
    : m_gateway(gateway), m_realtime(realtime), m_tableUrl(std::move(tableUrl)), m_table(std::move(table)),
      m_set(std::move(shape)) {
    // Registers the error type so that it can be carried through queued signal connections.
    qRegisterMetaType<nv::backend::BackendError>();
}

RowStream::~RowStream() {
    if (m_realtime && m_channel) m_realtime->removeChannel(m_channel);
}

void RowStream::start() {
    // The channel is created only once. It listens to all events on the table in the public
    // schema, and adds a filter of the form column=eq.value when the stream is filtered.
    if (m_realtime && !m_channel) {
        QJsonObject binding{{QStringLiteral("event"), QStringLiteral("*")},
                            {QStringLiteral("schema"), QStringLiteral("public")},
                            {QStringLiteral("table"), m_table}};
        const StreamSpec& s = m_set.shape();
        if (!s.filterColumn.isEmpty())
            binding.insert(QStringLiteral("filter"),
                           s.filterColumn + QStringLiteral("=eq.") + filterValueText(s.filterValue));
        m_channel = m_realtime->channel(QStringLiteral("public:") + m_table, QJsonArray{binding});
        // A fresh subscription triggers a reload, which picks up rows that changed before the
        // channel was live.
        connect(m_channel, &RealtimeChannel::subscribed, this, &RowStream::reload);
        connect(m_channel, &RealtimeChannel::postgresChange, this, &RowStream::onChange);
        connect(m_channel, &RealtimeChannel::channelError, this, [this](const QString& reason) {
            qWarning().noquote() << "[RowStream]" << m_table << "channel error:" << reason;
        });
        m_channel->subscribe();
    }
    // Loads right away, whether or not a realtime client exists.
    reload();
}

void RowStream::reload() {
    // Starts the load task and ignores its result. The stream reports outcomes through its signals
    // and fields.
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> RowStream::load() {
    // A second load while one is running only marks the data dirty. The running load then repeats
    // instead of two loads interleaving.
    if (m_loading) {
        m_dirty = true;
        co_return;
    }
    // The stream may be destroyed during an await. The QPointer is checked after each await,
    // before any member is touched again.
    QPointer<RowStream> self(this);
    m_loading = true;
    do {
        m_dirty = false;
        std::optional<BackendError> failure;
        if (m_catchUp) {
            // Only what changed since the held list was read, when the caller can tell.
            std::optional<RowChanges> changes;
            try {
                // The catch-up callback is told whether rows are already held, so it can answer
                // with changes or with nothing.
                changes = co_await m_catchUp(m_held);
            } catch (const BackendError& e) {
                failure = e;
            }
            if (!self) co_return;
            // An empty answer falls through to a full read. A failure skips the page loop, because
            // it only runs while there is no failure, and is then reported below.
            if (!failure && changes) {
                // The continue jumps to the loop condition, which is true here, so the catch-up
                // runs again.
                if (m_dirty) continue; // a change arrived meanwhile: catch up again
                applyChanges(*changes);
                m_status = Status::Ready;
                m_error.reset();
                // With m_dirty false, this continue ends the do-while loop.
                continue;
            }
        }
        const StreamSpec shape = m_set.shape();
        QList<QJsonObject> list;
        // The server answers at most its row cap per read (1,000 unless configured, here and
        // on the hosted service), so the list is read in pages, in the stream's order with the
        // primary key deciding ties, until a page comes back short. A change during the pages
        // reads everything again (below), so no row is skipped or counted twice.
        for (int offset = 0; !failure; offset += kPageRows) {
            FilterBuilder q =
                QueryBuilder(m_gateway, m_realtime,
                             m_tableUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash), m_table)
                    .select(QStringLiteral("*"));
            if (!shape.filterColumn.isEmpty()) q.eq(shape.filterColumn, shape.filterValue);
            if (!shape.orderColumn.isEmpty()) q.order(shape.orderColumn, shape.ascending);
            // Ordering by every key column ascending matches the tie-break in lessThan. This keeps
            // the page boundaries stable across reads.
            for (const QString& k : shape.primaryKey) q.order(k, true);
            // The range is inclusive, so offset 0 asks for rows 0 to kPageRows-1.
            q.range(offset, offset + kPageRows - 1);
            QJsonArray page;
            try {
                page = co_await q.execute();
            } catch (const BackendError& e) {
                failure = e;
            }
            if (!self) co_return;
            if (failure) break;
            list.reserve(list.size() + page.size());
            for (const QJsonValue& v : page) list.append(v.toObject());
            // A dirty flag stops paging early, since everything will be read again anyway.
            if (page.size() < kPageRows || m_dirty) break;
        }
        // On failure the held rows are left unchanged, the status becomes Failed, and
        // errorOccurred is emitted instead of rowsChanged.
        if (failure) {
            m_loading = false;
            m_status = Status::Failed;
            m_error = failure;
            Q_EMIT errorOccurred(*failure);
            co_return;
        }
        if (m_dirty) continue; // a change arrived meanwhile: read again rather than miss or undo it
        m_set.reset(std::move(list));
        // Marks the rows as held, so later loads can use the catch-up callback.
        m_held = true;
        m_status = Status::Ready;
        m_error.reset();
    } while (m_dirty);
    m_loading = false;
    // Emitted once, after the final pass, with the full sorted list.
    Q_EMIT rowsChanged(m_set.rows());
}

void RowStream::applyChanges(const RowChanges& changes) {
    // Deletions first: a row deleted and written again under the same key is kept.
    for (const QJsonObject& key : changes.deleted) m_set.apply(ChangeType::Delete, {}, key);
    // Changed rows are applied as updates without an old record, so each one is merged over the
    // held row or inserted if missing.
    for (const QJsonObject& row : changes.changed) m_set.apply(ChangeType::Update, row, {});
}

void RowStream::onChange(const QJsonObject& data) {
    // A change that arrives while loading only marks the data dirty. The running load reads again,
    // so the change is neither applied twice nor lost.
    if (m_loading) {
        m_dirty = true;
        return;
    }
    // Before the first successful load, or after a failure, a change triggers a full reload
    // instead of being applied to an incomplete set.
    if (m_status != Status::Ready) {
        reload();
        return;
    }
    if (m_set.applyPayload(data)) Q_EMIT rowsChanged(m_set.rows());
}

// --- StreamBuilder ---------------------------------------------------------------------

StreamBuilder::StreamBuilder(AuthClient* gateway, RealtimeClient* realtime, QUrl tableUrl, QString table,
                             QStringList primaryKey)
    : m_gateway(gateway), m_realtime(realtime), m_tableUrl(std::move(tableUrl)), m_table(std::move(table)) {
    // An empty key list defaults to the "id" column, the same default that RowSet uses.
    m_spec.primaryKey = primaryKey.isEmpty() ? QStringList{QStringLiteral("id")} : primaryKey;
}

// Only one equality filter is kept; a later call replaces it.
StreamBuilder& StreamBuilder::eq(const QString& column, const QVariant& value) {
    m_spec.filterColumn = column;
    m_spec.filterValue = value;
    return *this;
}

StreamBuilder& StreamBuilder::order(const QString& column, bool ascending) {
    m_spec.orderColumn = column;
    m_spec.ascending = ascending;
    return *this;
}

// The seed rows are used only when the held flag is true. The catch-up callback is passed to the
// stream either way.
StreamBuilder& StreamBuilder::seed(QList<QJsonObject> rows, bool held, CatchUp catchUp) {
    m_seed = std::move(rows);
    m_seeded = held;
    m_catchUp = std::move(catchUp);
    return *this;
}

RowStream* StreamBuilder::listen(QObject* parent) const {
    auto* s = new RowStream(m_gateway, m_realtime, m_tableUrl, m_table, m_spec);
    s->setParent(parent);
    s->m_catchUp = m_catchUp;
    // A seeded stream starts as Ready with the rows in place. Its first load can then catch up
    // instead of reading every page.
    if (m_seeded) {
        s->m_set.reset(m_seed);
        s->m_held = true;
        s->m_status = RowStream::Status::Ready;
    }
    // start is called after seeding, so the first reload sees the held rows and the catch-up
    // callback.
    s->start();
    return s;
}

} // namespace nv::backend
