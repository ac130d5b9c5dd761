// Large answers read in place (JsonRows, simdjson) must read exactly as the Qt path
// (parseJsonValue → QJsonObject) reads them, and the hand-written ISO date reads must
// give what QDateTime::fromString gives.
#include "nv/backend/json_rows.h"
#include "nv/backend/postgrest.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <ctime>
#include <limits>

using namespace nv::backend;

namespace {

// Reference read through parseJsonValue: an array is used as is, a single object becomes a one-row
// array, and anything else, such as null, gives an empty array.
QJsonArray qtRows(const QByteArray& body) {
    const QJsonValue v = parseJsonValue(body, Service::Rest);
    if (v.isArray()) return v.toArray();
    QJsonArray out;
    if (v.isObject()) out.append(v);
    return out;
}

// Undefined, which QJsonObject::value returns for a missing key, maps to Absent.
JsonRow::Kind qtKind(const QJsonValue& v) {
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

// Every key of every row read both ways, and then the whole rows.
void expectSameAsQt(const QByteArray& body, bool fast) {
    // isFast tells whether simdjson read the body, and the test requires it to match the case. A
    // body that silently falls back to Qt is therefore reported.
    const JsonRows rows = JsonRows::parse(body);
    const QJsonArray reference = qtRows(body);
    EXPECT_EQ(rows.isFast(), fast);
    ASSERT_EQ(rows.size(), reference.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const JsonRow row = rows.at(i);
        const QJsonObject ref = reference.at(i).toObject();
        QStringList keys = ref.keys();
        // A key that no row has is added so absent fields are checked too: kind Absent, isNull
        // true, empty text, false and zero.
        keys << QStringLiteral("not_there");
        for (const QString& key : keys) {
            SCOPED_TRACE(key.toStdString());
            const QByteArray k = key.toUtf8();
            const std::string_view name(k.constData(), std::size_t(k.size()));
            const QJsonValue v = ref.value(key);
            EXPECT_EQ(row.kind(name), qtKind(v));
            EXPECT_EQ(row.isNull(name), v.isNull() || v.isUndefined());
            EXPECT_EQ(row.text(name), v.toString());
            EXPECT_EQ(row.boolean(name), v.toBool());
            const double n = row.number(name);
            // NaN never equals itself, so NaN on both sides counts as a match.
            EXPECT_TRUE(n == v.toDouble() || (std::isnan(n) && std::isnan(v.toDouble())));
            EXPECT_EQ(row.value(name), v);
            // toInteger is checked on its own so that integers at or beyond 2^53, as in the big
            // numbers case, must convert exactly as Qt converts them.
            EXPECT_EQ(row.value(name).toInteger(), v.toInteger());
            // The raw byte view is checked only on the simdjson path; decoded from UTF-8, it must
            // equal Qt's string.
            if (fast && v.isString())
                EXPECT_EQ(QString::fromUtf8(row.utf8(name).data(), qsizetype(row.utf8(name).size())),
                          v.toString());
        }
        QJsonObject visited;
        // An object is rebuilt from every visited field and compared with the reference, which
        // shows that no key is skipped or invented.
        row.forEachField([&](const JsonField& f) {
            const QString key = QString::fromUtf8(f.key().data(), qsizetype(f.key().size()));
            const QJsonValue v = f.value();
            EXPECT_EQ(f.kind() == JsonField::Kind::Null, v.isNull());
            EXPECT_EQ(f.text(), v.toString());
            EXPECT_EQ(f.number(), v.toDouble());
            EXPECT_EQ(f.boolean(), v.toBool());
            visited.insert(key, v);
        });
        EXPECT_EQ(visited, ref);
        EXPECT_EQ(row.toObject(), ref);
        // The rows are also compared as compact JSON text, so numbers like those in the big
        // numbers case must print identically.
        EXPECT_EQ(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact),
                  QJsonDocument(ref).toJson(QJsonDocument::Compact));
    }
    // The whole array is compared as well, which covers the empty-list and null bodies where the
    // row loop never runs.
    EXPECT_EQ(rows.toArray(), reference);
}

struct Case {
    const char* name;
    QByteArray body;
    bool fast; // simdjson reads it (otherwise Qt does)
};

TEST(JsonRows, ReadsLikeTheQtPath) {
    // Only two bodies leave simdjson for Qt: the integer wider than 64 bits and the empty body.
    // Every other body is read in place, including null, a single object and repeated keys.
    const Case cases[] = {
        {"unicode escapes",
         R"([{"s":"\u00e9\u00E9 \ud83d\ude00 \u20ac \"q\" \\ \/ \n\t\r\b\f","k\u00fc":"t\u00fcrk\u00e7e \u0131\u015f\u011f"}])",
         true},
        {"raw utf-8", "[{\"s\":\"Gider \xc3\xbc\xc3\xa7 \xe2\x82\xba \xf0\x9f\x98\x80\"}]", true},
        {"numbers as text", R"([{"amount":"1250.50","n":"1e3","blank":"","space":" 12 "}])", true},
        {"nulls", R"([{"a":null,"b":"x"},{"a":"y","b":null}])", true},
        {"nested embeds",
         R"([{"id":"1","projects":{"name":"Kale","owner":{"id":7,"tags":["a",1,null,true,{"x":[]}]}},"items":[{"q":1.5},{"q":-2}]}])",
         true},
        {"big numbers",
         R"([{"i64":9223372036854775807,"min":-9223372036854775808,"u64":18446744073709551615,"pow53":9007199254740993,"f":1.7976931348623157e308,"tiny":5e-324,"exp":1E+2,"neg":-0.0,"zero":0,"frac":1250.5,"cents":0.1}])",
         true},
        {"integer beyond 64 bits", R"([{"big":123456789012345678901234567890}])", false},
        {"repeated key keeps the last", R"([{"k":1,"k":"two","j":true,"j":false}])", true},
        {"one object", R"({"id":"a","v":false})", true},
        {"empty list", "[]", true},
        {"spaces around", " \n [ {\"a\" : 1 } , {\"a\":2} ] \n", true},
        {"empty body", "", false},
        {"null body", "null", true},
        {"backend dates",
         R"([{"date":"2020-01-01","created_at":"2026-01-01T10:00:00.123456+00:00","period":"2026-01"}])",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsQt(c.body, c.fast);
    }
}

TEST(JsonRows, RefusesWhatIsNotRows) {
    // Each body must throw a Parse error. The set covers arrays holding non-objects, a scalar at
    // the top, truncated or malformed JSON, and a string whose bytes are not valid UTF-8.
    for (const QByteArray body :
         {QByteArray("[1,2]"), QByteArray(R"([{"a":1},"x"])"), QByteArray("true"), QByteArray("\"text\""),
          QByteArray("[{\"a\":"), QByteArray("{]"), QByteArray("[{\"s\":\"bad \xff\xfe byte\"}]")}) {
        SCOPED_TRACE(body.toStdString());
        try {
            (void)JsonRows::parse(body);
            // Reaching this line means parse returned normally, which counts as the failure.
            ADD_FAILURE() << "no error";
        } catch (const BackendError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Parse);
        }
    }
}

// quickIsoDateTime answers only for the shapes it reads by hand and returns nothing otherwise,
// leaving those to Qt. Whenever it answers, the result must match Qt's ISODateWithMs read.
TEST(QuickIsoDateTime, SameAsQt) {
    struct DateCase {
        const char* text;
        bool fast; // read by hand (otherwise left to Qt)
    };
    // Fractions beyond milliseconds are rounded, and .0005 and .0015 are still read by hand. The
    // .999999 case at 23:59:59 would cross midnight like .9995, so both are left to Qt. A space
    // separator, an offset without a colon, missing seconds, hour 24, an empty fraction, a leading
    // space and impossible dates are all refused.
    const DateCase cases[] = {
        {"2026-01-01T10:00:00.123456+00:00", true},
        {"2026-01-01T10:00:00+00:00", true},
        {"2026-06-30T23:59:59.9994+03:00", true},
        {"2026-06-30T23:59:59.9995+03:00", false}, // rounds up into the next day
        {"2026-06-30T23:59:59.999999-03:30", false},
        {"2026-01-01T00:00:00.0045Z", true},
        {"2026-01-01T00:00:00.0005Z", true},
        {"2026-01-01T00:00:00.0015+14:00", true},
        {"2026-01-01T00:00:00.1", true},
        {"2026-01-01T00:00:00.12+05:45", true},
        {"2026-01-01T00:00:00.999Z", true},
        {"2026-01-01T12:30:45", true},
        {"2020-01-01", true},
        {"2024-02-29", true},
        {"2023-02-29", false},
        {"2026-13-01", false},
        {"2026-01-01 10:00:00+00", false},
        {"2026-01-01T10:00:00+0000", false},
        {"2026-01-01T10:00", false},
        {"2026-01-01T24:00:00", false},
        {"2026-01-01T10:00:00.+00:00", false},
        {" 2026-01-01", false},
        {"", false},
        {"yesterday", false},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
        // The byte and UTF-16 overloads must give the same answer on every case.
        const std::optional<QDateTime> fromBytes = quickIsoDateTime(std::string_view(c.text));
        const std::optional<QDateTime> fromText = quickIsoDateTime(QStringView(text));
        EXPECT_EQ(fromBytes.has_value(), c.fast);
        EXPECT_EQ(fromText.has_value(), c.fast);
        for (const auto& mine : {fromBytes, fromText}) {
            if (!mine) continue;
            ASSERT_TRUE(qt.isValid());
            EXPECT_EQ(*mine, qt);
            // QDateTime equality compares only the instant, so spec and offset are checked
            // separately; otherwise a UTC result would pass against Qt's offset result.
            EXPECT_EQ(mine->timeSpec(), qt.timeSpec());
            EXPECT_EQ(mine->offsetFromUtc(), qt.offsetFromUtc());
            EXPECT_EQ(mine->toMSecsSinceEpoch(), qt.toMSecsSinceEpoch());
            EXPECT_EQ(mine->time(), qt.time());
        }
        const std::optional<QDate> day = quickIsoDate(std::string_view(c.text));
        // quickIsoDate reads only the bare YYYY-MM-DD form: it answers exactly for the fast cases
        // that are ten characters long.
        if (day) EXPECT_EQ(*day, QDate::fromString(text, Qt::ISODate));
        EXPECT_EQ(day.has_value(), c.fast && text.size() == 10);
    }
}

// Where a clock change happens at midnight, that day has no local midnight (Cairo moved
// from 00:00 to 01:00 on 26 April 2024): a date-only value still reads as that day, as
// Qt's own parser reads it, instead of an invalid time that fails the whole list.
TEST(QuickIsoDateTime, DateOnlyOnADayWithoutMidnight) {
    // The earlier TZ value, and whether TZ was set at all, are kept so the zone can be put back
    // exactly; tzset makes the C library reread it.
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Africa/Cairo");
    tzset();
    const QString text = QStringLiteral("2024-04-26");
    const std::optional<QDateTime> mine = quickIsoDateTime(QStringView(text));
    const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The zone is restored before any ASSERT, since a failed assertion returns from the test and
    // would leave later tests in the changed zone.
    if (hadZone) qputenv("TZ", saved);
    else qunsetenv("TZ");
    tzset();
    // Without that zone's rules, Qt's read fails, and the test stops here rather than passing
    // without checking anything.
    ASSERT_TRUE(qt.isValid()) << "the case needs the zone's rules installed";
    ASSERT_TRUE(mine.has_value());
    ASSERT_TRUE(mine->isValid());
    EXPECT_EQ(mine->date(), QDate(2024, 4, 26));
    EXPECT_EQ(*mine, qt);
}

} // namespace
