#pragma once

#include "nv/backend/error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include <QCoroTask>

namespace nv::backend {

class FilterBuilder;
class SupabaseClient;
struct JsonRowsData;

// One field of a JsonRows row, during JsonRow::forEachField.
class JsonField {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    std::string_view key() const { return m_key; }
    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    // A text value (UTF-8 bytes valid while the JsonRows lives); empty for any other kind.
    std::string_view utf8() const;
    QString text() const;
    // A number value; 0 for any other kind.
    double number() const;
    bool boolean() const;
    QJsonValue value() const;

private:
    friend class JsonRow;
    JsonField() = default;
    std::string_view m_key;
    // simdjson's element, or (for text Qt read) the value and its key's bytes.
    alignas(8) unsigned char m_element[16] = {};
    const QJsonValue* m_qt = nullptr;
};

// One row (a JSON object) of a JsonRows answer, read in place: typed reads by key
// without building a QJsonObject. A key that appears twice reads as its last value,
// as in Qt's JSON objects. Valid while its JsonRows lives.
class JsonRow {
public:
    enum class Kind { Absent, Null, Bool, Number, String, Array, Object };

    Kind kind(std::string_view key) const;
    bool has(std::string_view key) const { return kind(key) != Kind::Absent; }
    // Absent or null.
    bool isNull(std::string_view key) const;
    // A text value; empty for any other kind.
    QString text(std::string_view key) const;
    // A text value as UTF-8 bytes (valid while the JsonRows lives); empty for any other kind.
    std::string_view utf8(std::string_view key) const;
    // A number value; 0 for any other kind.
    double number(std::string_view key) const;
    bool boolean(std::string_view key) const;
    // Any value, as Qt's JSON would hold it (nested objects and arrays included).
    QJsonValue value(std::string_view key) const;
    QJsonObject toObject() const;
    // Calls f(const JsonField&) for each field, in the order of the text (by key when Qt
    // read the text): the fastest way to build a record, one pass without look-ups. A
    // repeated key comes as often as it is written (once when Qt read the text), so that
    // assigning in order keeps the last value, as Qt does.
    template <typename F>
    void forEachField(F&& f) const {
        using Fn = std::remove_reference_t<F>;
        visitFields([](void* ctx, const JsonField& field) { (*static_cast<Fn*>(ctx))(field); },
                    const_cast<void*>(static_cast<const void*>(&f)));
    }

private:
    friend class JsonRows;
    void visitFields(void (*fn)(void*, const JsonField&), void* ctx) const;
    JsonRow(const JsonRowsData* d, qsizetype index) : m_d(d), m_index(index) {}
    const JsonRowsData* m_d;
    qsizetype m_index;
};

// The rows of a REST answer (a JSON array of objects, or one object), parsed once by
// simdjson, without an intermediate QJsonDocument. Text that simdjson refuses (invalid
// UTF-8, integers beyond 64 bits …) is parsed by Qt instead, so every body reads as it
// would through parseJsonValue.
class JsonRows {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonRow;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = JsonRow;
        JsonRow operator*() const { return JsonRow(m_d, m_i); }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        friend class JsonRows;
        const_iterator(const JsonRowsData* d, qsizetype i) : m_d(d), m_i(i) {}
        const JsonRowsData* m_d;
        qsizetype m_i;
    };

    JsonRows();
    // Throws BackendError (ErrorKind::Parse) for text that is not JSON or not rows:
    // an array element that is not an object, or a scalar body.
    static JsonRows parse(const QByteArray& body, Service service = Service::Rest);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    JsonRow at(qsizetype i) const { return JsonRow(m_d.get(), i); }
    const_iterator begin() const { return const_iterator(m_d.get(), 0); }
    const_iterator end() const { return const_iterator(m_d.get(), size()); }
    // The rows as Qt's JSON (what FilterBuilder::execute answers).
    QJsonArray toArray() const;
    // Whether simdjson read the text (false: Qt's parser did).
    bool isFast() const;

private:
    std::shared_ptr<const JsonRowsData> m_d;
};

// A read (client.from(table).select(…) with its filters) answered as JsonRows: the same
// request as query.execute(), the answer read in place, for large lists. Small answers
// may keep execute().
QCoro::Task<JsonRows> executeRows(SupabaseClient& client, const FilterBuilder& query);

// Hand-written reads of the ISO-8601 texts the backend writes, giving exactly what
// QDateTime::fromString(text, Qt::ISODateWithMs) gives for them: "yyyy-MM-dd",
// "yyyy-MM-ddTHH:mm:ss[.f…]" with "Z" or "±HH:MM" or no offset. nullopt for any other
// form, so that the caller can hand the text to Qt (which then decides).
std::optional<QDateTime> quickIsoDateTime(std::string_view utf8);
std::optional<QDateTime> quickIsoDateTime(QStringView text);
// "yyyy-MM-dd" alone; nullopt for anything else (invalid dates included).
std::optional<QDate> quickIsoDate(std::string_view utf8);

} // namespace nv::backend
