/*
 * Reads the JSON rows of a REST answer through simdjson when it can, and falls back to Qt's JSON
 * reader when simdjson rejects the text. JsonRows::parse fills one shared JsonRowsData in one of
 * two modes, chosen by its fast flag. JsonRow (a row index into that data) and JsonField (one
 * field handed out by visitFields) branch on the mode, and both modes give the same results:
 * duplicate keys keep the last value, and missing or mistyped fields read as empty, zero or false.
 * The file also holds quick parsers for ISO-8601 dates and date-times that accept only a narrow
 * fixed layout and return nullopt for anything else.
 */
#include "nv/backend/json_rows.h"

#include "nv/backend/auth_client.h"
#include "nv/backend/postgrest.h"
#include "nv/backend/supabase_client.h"

#include <simdjson.h>

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace nv::backend {

// Shared by every row and field taken from one JsonRows, so the simdjson views in rows stay valid
// as long as any copy of the JsonRows holds this data.
struct JsonRowsData {
    // simdjson's document lives in its parser; the rows point into it.
    std::unique_ptr<simdjson::dom::parser> parser;
    std::vector<simdjson::dom::object> rows;
    // Text simdjson refused, read by Qt instead.
    std::vector<QJsonObject> qtRows;
    // Chooses which vector holds the rows: rows when simdjson parsed the body, qtRows when the Qt
    // fallback did.
    bool fast = false;

    qsizetype size() const { return fast ? qsizetype(rows.size()) : qsizetype(qtRows.size()); }
};

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The last field of that name (Qt's objects keep the last of repeated keys).
bool findField(const simdjson::dom::object& o, std::string_view key, element& out) {
    bool found = false;
    // A linear scan over the whole object on each lookup, so reading k fields of an n-field row
    // costs k times n comparisons.
    for (const auto field : o) {
        if (field.key == key) {
            out = field.value;
            found = true;
        }
    }
    return found;
}

QJsonValue toQt(const element& e);

// Copies the object deeply into Qt types; repeated keys collapse because insert overwrites,
// keeping the last value as findField does.
QJsonObject objectToQt(const simdjson::dom::object& o) {
    QJsonObject out;
    for (const auto field : o)
        out.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), toQt(field.value));
    return out;
}

QJsonValue toQt(const element& e) {
    switch (e.type()) {
    case element_type::NULL_VALUE: return QJsonValue(QJsonValue::Null);
    case element_type::BOOL: return QJsonValue(bool(e.get_bool()));
    case element_type::INT64: return QJsonValue(qint64(int64_t(e.get_int64())));
    case element_type::UINT64:
        // Beyond qint64: Qt's parser holds such a number as a double.
        return QJsonValue(double(uint64_t(e.get_uint64())));
    case element_type::DOUBLE: return QJsonValue(double(e.get_double()));
    case element_type::STRING: {
        const std::string_view s = e.get_string();
        return QJsonValue(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    case element_type::ARRAY: {
        QJsonArray a;
        for (const element child : simdjson::dom::array(e.get_array())) a.append(toQt(child));
        return a;
    }
    case element_type::OBJECT: return objectToQt(simdjson::dom::object(e.get_object()));
    }
    // Unreachable for the listed element types; it keeps the compiler satisfied that every path
    // returns.
    return QJsonValue(QJsonValue::Null);
}

// Signed, unsigned and floating-point numbers all map to Number, matching Qt, which holds every
// JSON number as a double.
JsonRow::Kind kindOf(const element& e) {
    switch (e.type()) {
    case element_type::NULL_VALUE: return JsonRow::Kind::Null;
    case element_type::BOOL: return JsonRow::Kind::Bool;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return JsonRow::Kind::Number;
    case element_type::STRING: return JsonRow::Kind::String;
    case element_type::ARRAY: return JsonRow::Kind::Array;
    case element_type::OBJECT: return JsonRow::Kind::Object;
    }
    return JsonRow::Kind::Null;
}

// QJsonObject::value yields Undefined for a missing key, so in Qt mode that case becomes Absent,
// just as a failed findField does in fast mode.
JsonRow::Kind kindOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return JsonRow::Kind::Null;
    case QJsonValue::Bool: return JsonRow::Kind::Bool;
    case QJsonValue::Double: return JsonRow::Kind::Number;
    case QJsonValue::String: return JsonRow::Kind::String;
    case QJsonValue::Array: return JsonRow::Kind::Array;
    case QJsonValue::Object: return JsonRow::Kind::Object;
    case QJsonValue::Undefined: break;
    }
    return JsonRow::Kind::Absent;
}

// Converts the key to a Latin-1 view for the lookup, so keys must be Latin-1 to match in Qt mode.
QJsonValue qtValue(const JsonRowsData* d, qsizetype i, std::string_view key) {
    return d->qtRows[std::size_t(i)].value(QLatin1StringView(key.data(), qsizetype(key.size())));
}

BackendError notRows(Service service) {
    return BackendError(ErrorKind::Parse, service, QStringLiteral("expected rows in the answer"));
}

} // namespace

// --- JsonRow ---------------------------------------------------------------------------

JsonRow::Kind JsonRow::kind(std::string_view key) const {
    // In Qt mode a missing key reports Absent; a key that is present with a JSON null reports
    // Null.
    if (!m_d->fast) return kindOf(qtValue(m_d, m_index, key));
    element e;
    return findField(m_d->rows[std::size_t(m_index)], key, e) ? kindOf(e) : Kind::Absent;
}

bool JsonRow::isNull(std::string_view key) const {
    const Kind k = kind(key);
    return k == Kind::Absent || k == Kind::Null;
}

std::string_view JsonRow::utf8(std::string_view key) const {
    // Qt mode has no UTF-8 buffer to point into, so the view is always empty there; callers that
    // need text in both modes use text().
    if (!m_d->fast) return {};
    element e;
    if (!findField(m_d->rows[std::size_t(m_index)], key, e) || e.type() != element_type::STRING) return {};
    // The view points into the parser's buffer and stays valid only while the shared row data
    // lives.
    return std::string_view(e.get_string());
}

QString JsonRow::text(std::string_view key) const {
    // QJsonValue::toString gives an empty string for non-strings, so both modes return empty for a
    // number such as 5.
    if (!m_d->fast) return qtValue(m_d, m_index, key).toString();
    element e;
    if (!findField(m_d->rows[std::size_t(m_index)], key, e) || e.type() != element_type::STRING) return {};
    const std::string_view s = e.get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

double JsonRow::number(std::string_view key) const {
    // Both modes give 0 for a missing field or a non-number, including numeric text such as "12".
    if (!m_d->fast) return qtValue(m_d, m_index, key).toDouble();
    element e;
    if (!findField(m_d->rows[std::size_t(m_index)], key, e)) return 0;
    switch (e.type()) {
    case element_type::INT64: return double(int64_t(e.get_int64()));
    case element_type::UINT64: return double(uint64_t(e.get_uint64()));
    case element_type::DOUBLE: return double(e.get_double());
    default: return 0;
    }
}

bool JsonRow::boolean(std::string_view key) const {
    // Only a real JSON true is true; the string "true" or the number 1 read as false in both
    // modes.
    if (!m_d->fast) return qtValue(m_d, m_index, key).toBool();
    element e;
    return findField(m_d->rows[std::size_t(m_index)], key, e) && e.type() == element_type::BOOL &&
           bool(e.get_bool());
}

QJsonValue JsonRow::value(std::string_view key) const {
    if (!m_d->fast) return qtValue(m_d, m_index, key);
    element e;
    // A missing key gives Undefined, not Null, so callers can tell an absent field from an
    // explicit null.
    return findField(m_d->rows[std::size_t(m_index)], key, e) ? toQt(e) : QJsonValue(QJsonValue::Undefined);
}

QJsonObject JsonRow::toObject() const {
    if (!m_d->fast) return m_d->qtRows[std::size_t(m_index)];
    return objectToQt(m_d->rows[std::size_t(m_index)]);
}

// The callback sees each field in turn. In Qt mode the key view and the value pointer refer to
// locals that die after each call, so fn must copy anything it keeps.
void JsonRow::visitFields(void (*fn)(void*, const JsonField&), void* ctx) const {
    JsonField field;
    if (!m_d->fast) {
        const QJsonObject& o = m_d->qtRows[std::size_t(m_index)];
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QByteArray key = it.key().toUtf8();
            const QJsonValue v = it.value();
            field.m_key = std::string_view(key.constData(), std::size_t(key.size()));
            field.m_qt = &v;
            fn(ctx, field);
        }
        return;
    }
    for (const auto f : m_d->rows[std::size_t(m_index)]) {
        field.m_key = f.key;
        // The element is stored as raw bytes because JsonField keeps it in a fixed buffer; the
        // static_assert below checks that this copy is valid.
        std::memcpy(field.m_element, &f.value, sizeof(element));
        fn(ctx, field);
    }
}

// --- JsonField -------------------------------------------------------------------------

static_assert(sizeof(element) <= 16 && alignof(element) <= 8 && std::is_trivially_copyable_v<element>,
              "JsonField holds simdjson's element by value");

namespace {
// Reads back the element bytes that visitFields stored into the field's buffer.
element elementOf(const unsigned char* storage) {
    element e;
    std::memcpy(&e, storage, sizeof(element));
    return e;
}

// Absent has no field counterpart and maps to Null, as does Null itself.
JsonField::Kind fieldKind(JsonRow::Kind k) {
    switch (k) {
    case JsonRow::Kind::Bool: return JsonField::Kind::Bool;
    case JsonRow::Kind::Number: return JsonField::Kind::Number;
    case JsonRow::Kind::String: return JsonField::Kind::String;
    case JsonRow::Kind::Array: return JsonField::Kind::Array;
    case JsonRow::Kind::Object: return JsonField::Kind::Object;
    default: return JsonField::Kind::Null;
    }
}
} // namespace

JsonField::Kind JsonField::kind() const {
    return fieldKind(m_qt ? kindOf(*m_qt) : kindOf(elementOf(m_element)));
}

std::string_view JsonField::utf8() const {
    if (m_qt) return {};
    const element e = elementOf(m_element);
    return e.type() == element_type::STRING ? std::string_view(e.get_string()) : std::string_view();
}

QString JsonField::text() const {
    if (m_qt) return m_qt->toString();
    const std::string_view s = utf8();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

double JsonField::number() const {
    if (m_qt) return m_qt->toDouble();
    const element e = elementOf(m_element);
    switch (e.type()) {
    case element_type::INT64: return double(int64_t(e.get_int64()));
    case element_type::UINT64: return double(uint64_t(e.get_uint64()));
    case element_type::DOUBLE: return double(e.get_double());
    default: return 0;
    }
}

bool JsonField::boolean() const {
    if (m_qt) return m_qt->toBool();
    const element e = elementOf(m_element);
    return e.type() == element_type::BOOL && bool(e.get_bool());
}

QJsonValue JsonField::value() const { return m_qt ? *m_qt : toQt(elementOf(m_element)); }

// --- JsonRows --------------------------------------------------------------------------

JsonRows::JsonRows() : m_d(std::make_shared<JsonRowsData>()) {}

// Root arrays give one row per element, a root object gives one row, and a JSON null gives zero
// rows. Any other root, or an array holding a non-object, throws a Parse error; a non-object
// element found on the simdjson path throws at once and does not fall back to Qt.
JsonRows JsonRows::parse(const QByteArray& body, Service service) {
    auto d = std::make_shared<JsonRowsData>();
    d->parser = std::make_unique<simdjson::dom::parser>();
    element root;
    // A body with simdjson's padding behind it is read where it is, without a copy.
    const bool padded = body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    // The last argument lets simdjson copy the body into its own padded buffer only when the body
    // lacks spare capacity; parse returns an error code, so zero means success.
    if (!d->parser->parse(body.constData(), std::size_t(body.size()), !padded).get(root)) {
        if (root.type() == element_type::ARRAY) {
            simdjson::dom::array list(root.get_array());
            d->rows.reserve(list.size());
            for (const element e : list) {
                if (e.type() != element_type::OBJECT) throw notRows(service);
                d->rows.push_back(simdjson::dom::object(e.get_object()));
            }
        } else if (root.type() == element_type::OBJECT) {
            d->rows.push_back(simdjson::dom::object(root.get_object()));
        } else if (root.type() != element_type::NULL_VALUE) {
            // Bare strings, numbers and booleans are not rows.
            throw notRows(service);
        }
        d->fast = true;
    } else {
        // Qt's reading of the same text, errors and all.
        d->parser.reset();
        // The parser and its document are dropped here; parseJsonValue throws a Parse error if Qt
        // also rejects the text.
        const QJsonValue v = parseJsonValue(body, service);
        if (v.isArray()) {
            const QJsonArray list = v.toArray();
            d->qtRows.reserve(std::size_t(list.size()));
            for (const QJsonValue& e : list) {
                if (!e.isObject()) throw notRows(service);
                d->qtRows.push_back(e.toObject());
            }
        } else if (v.isObject()) {
            d->qtRows.push_back(v.toObject());
        } else if (!v.isNull()) {
            throw notRows(service);
        }
    }
    JsonRows out;
    out.m_d = std::move(d);
    return out;
}

qsizetype JsonRows::size() const { return m_d->size(); }

bool JsonRows::isFast() const { return m_d->fast; }

// Copies every row into Qt objects, whichever mode the rows were parsed in.
QJsonArray JsonRows::toArray() const {
    QJsonArray out;
    for (const JsonRow row : *this) out.append(row.toObject());
    return out;
}

// Builds the request as a many-row read and parses the body of the answer from sendChecked
// straight into JsonRows, skipping the QJsonArray step that FilterBuilder::execute takes.
QCoro::Task<JsonRows> executeRows(SupabaseClient& client, const FilterBuilder& query) {
    HttpRequest request = query.buildRequest(FilterBuilder::Shape::Many);
    const HttpResponse res = co_await client.auth().sendChecked(std::move(request), Service::Rest);
    co_return JsonRows::parse(res.body, Service::Rest);
}

// --- ISO-8601 ----------------------------------------------------------------------------

namespace {

// Accepts exactly n ASCII digits and writes value only on success; for example "07" with n equal
// to 2 gives 7, and "7a" fails.
template <typename Char>
bool digits(const Char* s, int n, int& value) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = s[i];
        if (c < Char('0') || c > Char('9')) return false;
        v = v * 10 + int(c - Char('0'));
    }
    value = v;
    return true;
}

// Checks the fixed layout of digits, dash, digits, dash, digits in the first ten characters, then
// lets QDate reject impossible days such as month 13 or day 31 of a 30-day month.
template <typename Char>
std::optional<QDate> dateAt(const Char* s, std::size_t n) {
    int y, m, d;
    if (n < 10 || s[4] != Char('-') || s[7] != Char('-') || !digits(s, 4, y) || !digits(s + 5, 2, m) ||
        !digits(s + 8, 2, d))
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Works for both char and char16_t text, so UTF-8 and QString input share one parser.
template <typename Char>
std::optional<QDateTime> quickDateTime(const Char* s, std::size_t n) {
    const std::optional<QDate> date = dateAt(s, n);
    if (!date) return std::nullopt;
    // The day's first moment: midnight, or later where a clock change skips midnight.
    if (n == 10) return date->startOfDay(Qt::LocalTime);
    // "THH:mm:ss"
    int h, mi, sec;
    // Only a literal T separates date and time, and seconds stop at 59, so a space separator or a
    // leap second makes the result nullopt.
    if (n < 19 || s[10] != Char('T') || s[13] != Char(':') || s[16] != Char(':') || !digits(s + 11, 2, h) ||
        !digits(s + 14, 2, mi) || !digits(s + 17, 2, sec) || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    std::size_t i = 19;
    int msec = 0;
    if (i < n && s[i] == Char('.')) {
        // Qt rounds the fraction to milliseconds: the same double, the same rounding. A
        // fraction that rounds up to a whole second carries into the seconds (and maybe the
        // day): left to Qt.
        const std::size_t start = i + 1;
        std::size_t end = start;
        while (end < n && s[end] >= Char('0') && s[end] <= Char('9')) ++end;
        // At most 18 fraction digits are taken, so "0." plus the digits fits the 24-byte buffer.
        if (end == start || end - start > 18) return std::nullopt;
        char buf[24] = {'0', '.'};
        for (std::size_t k = start; k < end; ++k) buf[2 + (k - start)] = char(s[k]);
        double fraction = 0;
        const char* last = buf + 2 + (end - start);
        if (std::from_chars(buf, last, fraction).ptr != last) return std::nullopt;
        const double scaled = fraction * 1000.0;
        // Rounds half up: a fraction of .1236 scales to 123.6 and gives 124 ms, while .9996 gives
        // 1000, which is refused here.
        msec = int(scaled + 0.5);
        if (msec > 999) return std::nullopt;
        i = end;
    }
    const QTime time(h, mi, sec, msec);
    // With no zone suffix the time is read as local time; a trailing Z alone means UTC.
    if (i == n) return QDateTime(*date, time, Qt::LocalTime);
    if (s[i] == Char('Z') && i + 1 == n) return QDateTime(*date, time, Qt::UTC);
    int oh, om;
    // The offset must be exactly six characters, sign, HH, colon, MM, with hours up to 14; "+0200"
    // has no colon and is refused.
    if (n - i != 6 || (s[i] != Char('+') && s[i] != Char('-')) || s[i + 3] != Char(':') ||
        !digits(s + i + 1, 2, oh) || !digits(s + i + 4, 2, om) || oh > 14 || om > 59)
        return std::nullopt;
    // The sign applies to the whole offset: "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
    const int offset = (oh * 3600 + om * 60) * (s[i] == Char('-') ? -1 : 1);
    return QDateTime(*date, time, Qt::OffsetFromUTC, offset);
}

} // namespace

// Accepts a date alone, or a date with time, optional fraction and optional Z or offset; anything
// else yields nullopt.
std::optional<QDateTime> quickIsoDateTime(std::string_view utf8) {
    return quickDateTime(utf8.data(), utf8.size());
}

std::optional<QDateTime> quickIsoDateTime(QStringView text) {
    return quickDateTime(text.utf16(), std::size_t(text.size()));
}

// Exactly ten characters: a date followed by a time is refused here, unlike quickIsoDateTime.
std::optional<QDate> quickIsoDate(std::string_view utf8) {
    if (utf8.size() != 10) return std::nullopt;
    return dateAt(utf8.data(), utf8.size());
}

} // namespace nv::backend
