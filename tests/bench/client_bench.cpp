// Client benchmark, our side: run by scripts/lib/bench_client.sh against a private local
// backend. Each mode prints one JSON line with the samples and their median/p99.
//
//   nv_client_bench load RUNS      read the studio's expenses and build Expense records
//                                  (answer read in place by executeRows, records built from it)
//   nv_client_bench load-qjson RUNS  the same through QJsonDocument and fromMap (the
//                                  earlier path, for the breakdown)
//   nv_client_bench raw RUNS       the same request, body only (the transfer floor both
//                                  clients share), then Qt's JSON parse of it timed alone
//   nv_client_bench apply EVENTS   one change event applied to a held list of 50,000 rows
//   nv_client_bench latency EVENTS insert by one client -> another client's stream list
//
// Reads NV_BACKEND_ENV (SUPABASE_URL, SUPABASE_ANON_KEY), and for the modes that talk to
// the backend NV_BENCH_EMAIL, NV_BENCH_PASSWORD and NV_BENCH_WORKSPACE.
#include "nv/backend/json_rows.h"
#include "nv/backend/supabase_client.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace nv::backend;
using Clock = std::chrono::steady_clock;

namespace {

// The default t1 is read when the call is made, so msSince(t0) is the time elapsed up to now.
double msSince(Clock::time_point t0, Clock::time_point t1 = Clock::now()) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// An expense as the screens hold it: what a model's fromMap builds from one row.
struct Expense {
    QString id;
    QString workspaceId;
    std::optional<QString> projectId;
    std::optional<QString> employeeId;
    double amount = 0;
    QDate date;
    QString category;
    QString description;
    QString paymentMethod;
    std::optional<QString> receiptUrl;
    QDateTime createdAt;

    // A null or absent field gives nullopt. Any other value goes through toString, so a non-string
    // value gives an empty string, not nullopt.
    static std::optional<QString> optionalText(const QJsonValue& v) {
        if (v.isNull() || v.isUndefined()) return std::nullopt;
        return v.toString();
    }

    static Expense fromMap(const QJsonObject& m) {
        Expense e;
        e.id = m.value(QLatin1String("id")).toString();
        e.workspaceId = m.value(QLatin1String("workspace_id")).toString();
        e.projectId = optionalText(m.value(QLatin1String("project_id")));
        e.employeeId = optionalText(m.value(QLatin1String("employee_id")));
        const QJsonValue amount = m.value(QLatin1String("amount"));
        e.amount = amount.isString() ? amount.toString().toDouble() : amount.toDouble();
        e.date = QDate::fromString(m.value(QLatin1String("date")).toString(), Qt::ISODate);
        e.category = m.value(QLatin1String("category")).toString();
        e.description = m.value(QLatin1String("description")).toString();
        e.paymentMethod = m.value(QLatin1String("payment_method")).toString();
        e.receiptUrl = optionalText(m.value(QLatin1String("receipt_url")));
        e.createdAt =
            QDateTime::fromString(m.value(QLatin1String("created_at")).toString(), Qt::ISODateWithMs);
        return e;
    }
};

// The same record straight from the parsed answer: one pass over each row's fields,
// dates read by hand (Qt's parser only for texts of another form).
Expense expenseFromRow(const JsonRow& row) {
    Expense e;
    auto optionalText = [](const JsonField& f) -> std::optional<QString> {
        if (f.isNull()) return std::nullopt;
        return f.text();
    };
    row.forEachField([&](const JsonField& f) {
        const std::string_view k = f.key();
        if (k == "id") {
            e.id = f.text();
        } else if (k == "workspace_id") {
            e.workspaceId = f.text();
        } else if (k == "project_id") {
            e.projectId = optionalText(f);
        } else if (k == "employee_id") {
            e.employeeId = optionalText(f);
        } else if (k == "amount") {
            e.amount = f.kind() == JsonField::Kind::String ? f.text().toDouble() : f.number();
        } else if (k == "date") {
            // When quickIsoDate returns nullopt for text it does not handle, Qt's ISO parser reads
            // it instead. createdAt below works the same way.
            const std::optional<QDate> d = quickIsoDate(f.utf8());
            e.date = d ? *d : QDate::fromString(f.text(), Qt::ISODate);
        } else if (k == "category") {
            e.category = f.text();
        } else if (k == "description") {
            e.description = f.text();
        } else if (k == "payment_method") {
            e.paymentMethod = f.text();
        } else if (k == "receipt_url") {
            e.receiptUrl = optionalText(f);
        } else if (k == "created_at") {
            const std::optional<QDateTime> at = quickIsoDateTime(f.utf8());
            e.createdAt = at ? *at : QDateTime::fromString(f.text(), Qt::ISODateWithMs);
        }
    });
    return e;
}

struct Summary {
    double median = 0, p99 = 0, min = 0;
};

// Nearest-rank percentiles.
Summary summarize(std::vector<double> s) {
    Summary out;
    if (s.empty()) return out;
    std::sort(s.begin(), s.end());
    auto at = [&](double p) {
        // Nearest rank picks the value at rank ceil(p·n), counted from 1. With 10 samples, the
        // median is rank 5 (index 4) and p99 is ceil(9.9) = 10 (index 9). The min clamp covers
        // ranks beyond the last sample.
        const auto rank = static_cast<std::size_t>(std::ceil(p * double(s.size())));
        return s[std::min(s.size() - 1, rank == 0 ? 0 : rank - 1)];
    };
    out.median = at(0.5);
    out.p99 = at(0.99);
    out.min = s.front();
    return out;
}

QJsonArray rounded(const std::vector<double>& v) {
    QJsonArray a;
    // Rounds to three decimals, so 1.23456 ms becomes 1.235.
    for (double x : v) a.append(std::round(x * 1000.0) / 1000.0);
    return a;
}

void addSummary(QJsonObject& o, const QString& prefix, const std::vector<double>& samples) {
    const Summary s = summarize(samples);
    auto r = [](double x) { return std::round(x * 1000.0) / 1000.0; };
    o.insert(prefix + "median_ms", r(s.median));
    o.insert(prefix + "p99_ms", r(s.p99));
    o.insert(prefix + "min_ms", r(s.min));
}

void printLine(const QJsonObject& o) {
    // Writes one compact JSON line and flushes it, so the calling script sees each result as soon
    // as it is printed.
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QMap<QString, QString> readEnvFile(const QString& path) {
    QMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BackendError(ErrorKind::Usage, Service::Rest,
                           QStringLiteral("cannot read NV_BACKEND_ENV (%1)").arg(path));
    // Blank lines, lines starting with '#' and lines without '=' are skipped. The key is the text
    // before the first '=' and the value all text after it, so "A=b=c" gives A and "b=c". A later
    // duplicate key overwrites an earlier one.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#') || !line.contains('=')) continue;
        out.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return out;
}

QString need(const char* name) {
    // An unset variable and an empty one are refused alike.
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty())
        throw BackendError(ErrorKind::Usage, Service::Rest,
                           QStringLiteral("%1 is not set").arg(QLatin1String(name)));
    return v;
}

struct Setup {
    QUrl url;
    QString anonKey;
    QString email, password, workspace;
};

Setup readSetup() {
    const auto env = readEnvFile(need("NV_BACKEND_ENV"));
    Setup s;
    // Entries missing from the file give empty values without an error, unlike the three NV_BENCH_
    // variables.
    s.url = QUrl(env.value("SUPABASE_URL"));
    s.anonKey = env.value("SUPABASE_ANON_KEY");
    s.email = need("NV_BENCH_EMAIL");
    s.password = need("NV_BENCH_PASSWORD");
    s.workspace = need("NV_BENCH_WORKSPACE");
    return s;
}

std::unique_ptr<SupabaseClient> makeClient(const Setup& s) {
    ClientOptions o;
    // Each client gets its own in-memory session store. latency's writer and reader therefore hold
    // separate sessions.
    o.sessionStore = std::make_shared<MemorySessionStore>();
    return std::make_unique<SupabaseClient>(s.url, s.anonKey, o);
}

QCoro::Task<> signIn(SupabaseClient& c, const Setup& s) {
    // The copies live in the coroutine frame, so the call no longer reads through s once it
    // suspends.
    const QString email = s.email;
    const QString password = s.password;
    co_await c.auth().signInWithPassword(email, password);
}

// The first three rounds of each timed loop run but are not recorded.
constexpr int kWarmup = 3;

// --- load ----------------------------------------------------------------------------------

// viaQJson: the earlier path (QJsonDocument, then fromMap on each QJsonObject), for the
// breakdown; otherwise the answer is read in place and records are built from it.
QCoro::Task<QJsonObject> benchLoad(int runs, bool viaQJson) {
    const Setup s = readSetup();
    auto c = makeClient(s);
    co_await signIn(*c, s);
    std::vector<double> total, convert;
    qsizetype rows = 0;
    double checksum = 0;
    int badDates = 0;
    for (int i = 0; i < kWarmup + runs; ++i) {
        const auto t0 = Clock::now();
        // The query is rebuilt each round, so every round pays for a full request.
        FilterBuilder q = c->from(QStringLiteral("expenses")).select(QStringLiteral("*"));
        q.eq(QStringLiteral("workspace_id"), s.workspace);
        std::vector<Expense> list;
        Clock::time_point t1;
        if (viaQJson) {
            const QJsonArray data = co_await q.execute();
            // t1 is taken once the answer has been parsed into rows. convert therefore times only
            // the record building, while total also covers transfer and parse.
            t1 = Clock::now();
            list.reserve(std::size_t(data.size()));
            for (const QJsonValue& v : data) list.push_back(Expense::fromMap(v.toObject()));
        } else {
            const JsonRows data = co_await executeRows(*c, q);
            t1 = Clock::now();
            list.reserve(std::size_t(data.size()));
            for (const JsonRow row : data) list.push_back(expenseFromRow(row));
        }
        const auto t2 = Clock::now();
        if (i >= kWarmup) {
            total.push_back(msSince(t0, t2));
            convert.push_back(msSince(t1, t2));
        }
        // rows, checksum and badDates are recomputed every round, so the printed values come from
        // the last round.
        rows = qsizetype(list.size());
        checksum = 0;
        badDates = 0;
        for (const Expense& e : list) {
            checksum += e.amount;
            badDates += (!e.date.isValid() || !e.createdAt.isValid()) ? 1 : 0;
        }
    }
    // Any unreadable date in the last round fails the mode instead of printing figures.
    if (badDates > 0)
        throw BackendError(ErrorKind::Parse, Service::Rest,
                           QStringLiteral("%1 rows with unreadable dates").arg(badDates));
    QJsonObject o{{"side", viaQJson ? "cpp-qjson" : "cpp"},
                  {"client", "nv::backend"},
                  {"rows", rows},
                  {"checksum", std::round(checksum * 100.0) / 100.0},
                  {"runs", int(total.size())},
                  {"samples_ms", rounded(total)}};
    addSummary(o, QString(), total);
    addSummary(o, QStringLiteral("convert_"), convert);
    co_return o;
}

// --- raw: the same request, body read, nothing parsed ----------------------------------------

QCoro::Task<QJsonObject> benchRaw(int runs) {
    const Setup s = readSetup();
    auto c = makeClient(s);
    co_await signIn(*c, s);
    // Builds the same filtered request by hand, with the session's access token and the anon key
    // as headers.
    const auto session = c->auth().currentSession();
    if (!session) throw BackendError(ErrorKind::NotSignedIn, Service::Auth, QStringLiteral("no session"));
    QUrl url = c->restUrl();
    url.setPath(url.path() + QStringLiteral("/expenses"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    query.addQueryItem(QStringLiteral("workspace_id"), QStringLiteral("eq.") + s.workspace);
    url.setQuery(query);
    QNetworkRequest req(url);
    req.setRawHeader("apikey", s.anonKey.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
    req.setRawHeader("Accept", "application/json");
    QNetworkAccessManager nam;
    std::vector<double> total, parse, fastParse;
    qint64 bytes = 0;
    for (int i = 0; i < kWarmup + runs; ++i) {
        const auto t0 = Clock::now();
        QNetworkReply* reply = nam.get(req);
        co_await qCoro(reply).waitForFinished();
        const QByteArray body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The reply object is freed later by the event loop; its body and status have already been
        // copied out.
        reply->deleteLater();
        if (status != 200)
            throw BackendError(ErrorKind::Http, Service::Rest,
                               QStringLiteral("raw read answered %1").arg(status));
        // total stops here: request sent and whole body read, nothing parsed.
        const auto t1 = Clock::now();
        // Qt's JSON parser alone on the same text: how much of our load is the parse itself.
        const QJsonArray parsed = QJsonDocument::fromJson(body).array();
        const auto t2 = Clock::now();
        // simdjson alone on the same text (what executeRows does before records are built).
        const JsonRows rows = JsonRows::parse(body);
        const auto t3 = Clock::now();
        // An empty answer, differing row counts, or isFast() false fails the run, so no timings
        // are reported for a parse that read nothing.
        if (parsed.size() == 0 || rows.size() != parsed.size() || !rows.isFast())
            throw BackendError(ErrorKind::Parse, Service::Rest, QStringLiteral("raw read: no rows"));
        if (i >= kWarmup) {
            total.push_back(msSince(t0, t1));
            parse.push_back(msSince(t1, t2));
            fastParse.push_back(msSince(t2, t3));
        }
        bytes = body.size();
    }
    QJsonObject o{
        {"side", "raw"}, {"bytes", bytes}, {"runs", int(total.size())}, {"samples_ms", rounded(total)}};
    addSummary(o, QString(), total);
    addSummary(o, QStringLiteral("parse_"), parse);
    addSummary(o, QStringLiteral("fast_parse_"), fastParse);
    co_return o;
}

// --- apply ---------------------------------------------------------------------------------

// The held list of an expenses stream: 50,000 rows shaped like the table's, newest first.
RowSet makeHeldList(int n) {
    // Ids are in UUID form with the index in the last 12 digits. Dates run from 2020-01-01 plus i
    // % 2000 days, and every row is in workspace w1.
    StreamSpec shape;
    shape.orderColumn = QStringLiteral("date");
    shape.ascending = false;
    shape.filterColumn = QStringLiteral("workspace_id");
    shape.filterValue = QStringLiteral("w1");
    QList<QJsonObject> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(
            QJsonObject{{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))},
                        {"workspace_id", "w1"},
                        {"project_id", QJsonValue::Null},
                        {"employee_id", QJsonValue::Null},
                        {"payroll_period", QJsonValue::Null},
                        {"amount", double(i % 5000) + 0.25},
                        {"date", QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate)},
                        {"category", "software"},
                        {"description", QStringLiteral("Bench expense %1").arg(i)},
                        {"payment_method", "Credit Card"},
                        {"receipt_url", QJsonValue::Null},
                        {"created_at", "2026-01-01T10:00:00.123456+00:00"}});
    RowSet set(shape);
    set.reset(rows);
    return set;
}

// One change as the realtime service sends it on the socket (Phoenix message text), with the
// amount as text, as the service sends numerics.
QByteArray changeMessage(const char* type, int i, const QString& date) {
    // The column list is built once on the first call and reused.
    static const QJsonArray columns = [] {
        QJsonArray a;
        const char* cols[][2] = {{"id", "uuid"},
                                 {"workspace_id", "uuid"},
                                 {"project_id", "uuid"},
                                 {"employee_id", "uuid"},
                                 {"payroll_period", "text"},
                                 {"amount", "numeric"},
                                 {"date", "date"},
                                 {"category", "text"},
                                 {"description", "text"},
                                 {"payment_method", "text"},
                                 {"receipt_url", "text"},
                                 {"created_at", "timestamptz"}};
        for (const auto& c : cols) a.append(QJsonObject{{"name", c[0]}, {"type", c[1]}});
        return a;
    }();
    const QString id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
    const QJsonObject record{{"id", id},
                             {"workspace_id", "w1"},
                             {"project_id", QJsonValue::Null},
                             {"employee_id", QJsonValue::Null},
                             {"payroll_period", QJsonValue::Null},
                             {"amount", "1250.00"},
                             {"date", date},
                             {"category", "software"},
                             {"description", "Changed"},
                             {"payment_method", "Credit Card"},
                             {"receipt_url", QJsonValue::Null},
                             {"created_at", "2026-01-01T10:00:00.123456+00:00"}};
    // A DELETE carries an empty record, so only old_record's id names the row.
    const bool del = qstrcmp(type, "DELETE") == 0;
    const QJsonObject data{{"type", type},
                           {"schema", "public"},
                           {"table", "expenses"},
                           {"commit_timestamp", "2026-01-01T10:00:00.123Z"},
                           {"columns", columns},
                           {"record", del ? QJsonObject{} : record},
                           {"old_record", QJsonObject{{"id", id}}}};
    const QJsonObject msg{{"topic", "realtime:expenses"},
                          {"event", "postgres_changes"},
                          {"ref", QJsonValue::Null},
                          {"payload", QJsonObject{{"ids", QJsonArray{1}}, {"data", data}}}};
    return QJsonDocument(msg).toJson(QJsonDocument::Compact);
}

// Needs no backend. All messages are built before the timed loop, so building them is not
// measured.
QJsonObject benchApply(int events) {
    constexpr int kRows = 50000;
    RowSet set = makeHeldList(kRows);
    // Updates move a row across the list (a new date), inserts and deletes add and take away
    // rows at varied places: every event really changes the list.
    std::vector<double> apply, parseApply;
    std::vector<QByteArray> msgs;
    msgs.reserve(std::size_t(events));
    for (int i = 0; i < events; ++i) {
        const int kind = i % 3;
        // Dates step by 7919 days modulo 2100 from 2020-01-01. For example, i = 0 gives 2020-01-01
        // and i = 1 gives 1619 days later.
        const QString date = QDate(2020, 1, 1).addDays((i * 7919) % 2100).toString(Qt::ISODate);
        // Each DELETE takes kRows + i − 1, the row inserted by the event just before it. Updates
        // touch seeded rows and keep the count, so the list is back at kRows after each delete.
        if (kind == 0) msgs.push_back(changeMessage("UPDATE", (i * 104729) % kRows, date));
        else if (kind == 1) msgs.push_back(changeMessage("INSERT", kRows + i, date));
        else msgs.push_back(changeMessage("DELETE", kRows + i - 1, date));
    }
    int changed = 0;
    for (const QByteArray& m : msgs) {
        // As the stream gets it: the socket's text parsed, then the change applied.
        const auto t0 = Clock::now();
        // t0 to t1 is the Qt parse of the socket text; t1 to t2 is the apply alone.
        const QJsonObject data = QJsonDocument::fromJson(m)
                                     .object()
                                     .value(QLatin1String("payload"))
                                     .toObject()
                                     .value(QLatin1String("data"))
                                     .toObject();
        const auto t1 = Clock::now();
        changed += set.applyPayload(data) ? 1 : 0;
        const auto t2 = Clock::now();
        apply.push_back(msSince(t1, t2));
        parseApply.push_back(msSince(t0, t2));
    }
    // The run fails unless every event reported a change and the list holds exactly kRows rows at
    // the end.
    if (changed != events || set.size() != kRows)
        throw BackendError(ErrorKind::Usage, Service::Realtime,
                           QStringLiteral("apply bench: %1 of %2 events changed the list, %3 rows")
                               .arg(changed)
                               .arg(events)
                               .arg(set.size()));
    QJsonObject o{{"side", "cpp"}, {"rows", kRows}, {"events", events}};
    addSummary(o, QStringLiteral("apply_"), apply);
    addSummary(o, QStringLiteral("parse_apply_"), parseApply);
    return o;
}

// --- latency -------------------------------------------------------------------------------

QCoro::Task<QJsonObject> benchLatency(int events) {
    const Setup s = readSetup();
    auto writer = makeClient(s);
    auto reader = makeClient(s);
    co_await signIn(*writer, s);
    co_await signIn(*reader, s);

    // The reader's list is keyed by id, filtered to the workspace and ordered by date, newest
    // first.
    std::unique_ptr<RowStream> stream(reader->from(QStringLiteral("expenses"))
                                          .stream({QStringLiteral("id")})
                                          .eq(QStringLiteral("workspace_id"), s.workspace)
                                          .order(QStringLiteral("date"), false)
                                          .listen());
    // Inserted rows carry dates after every seeded one (each a day later than the one
    // before), so the newest lands first in the list; only that head is looked at.
    QString expected;
    std::optional<Clock::time_point> seenAt;
    QObject::connect(stream.get(), &RowStream::rowsChanged, stream.get(),
                     [&](const QList<QJsonObject>& rows) {
                         // Between rounds, or once this round's row has been seen, further list
                         // changes are ignored.
                         if (seenAt || expected.isEmpty()) return;
                         for (const QJsonObject& r : rows) {
                             // ISO date text compares in date order, and every inserted row is
                             // dated 2100 or later. So the first row before "2100" ends the scan
                             // of the head.
                             if (r.value(QLatin1String("date")).toString() < QLatin1String("2100")) break;
                             if (r.value(QLatin1String("description")).toString() == expected) {
                                 seenAt = Clock::now();
                                 break;
                             }
                         }
                     });
    // Polls every 5 ms, for up to 30 s, until the stream is Ready and realtime is connected. Only
    // Ready is checked after the wait.
    const auto readyBy = Clock::now() + std::chrono::seconds(30);
    while ((stream->status() != RowStream::Status::Ready || !reader->realtime().isConnected()) &&
           Clock::now() < readyBy)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (stream->status() != RowStream::Status::Ready)
        throw BackendError(ErrorKind::Timeout, Service::Realtime,
                           QStringLiteral("the stream did not load in 30 s"));
    const qsizetype initialRows = stream->rows().size();

    std::vector<double> samples;
    int missed = 0;
    // The current time in milliseconds, written in base 36, makes this run's descriptions unique.
    // The cleanup below matches only them.
    const QString runTag = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    for (int i = 0; i < kWarmup + events; ++i) {
        // expected is set before the insert is sent, so the handler can match the row as soon as
        // it arrives.
        expected = QStringLiteral("latency %1 %2").arg(runTag).arg(i);
        seenAt.reset();
        const QJsonObject row{{"workspace_id", s.workspace},
                              {"amount", 10 + i},
                              {"date", QDate(2100, 1, 1).addDays(i).toString(Qt::ISODate)},
                              {"category", "other"},
                              {"description", expected}};
        FilterBuilder ins = writer->from(QStringLiteral("expenses")).insert(row);
        // t0 is taken before execute, so each sample includes the insert's own round trip as well
        // as the delivery to the reader.
        const auto t0 = Clock::now();
        co_await ins.execute();
        const auto deadline = t0 + std::chrono::seconds(5);
        while (!seenAt && Clock::now() < deadline) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (!seenAt) {
            if (i >= kWarmup) ++missed;
            continue;
        }
        if (i >= kWarmup) samples.push_back(msSince(t0, *seenAt));
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    // The inserted rows stay out of the next load's figures.
    FilterBuilder cleanup = writer->from(QStringLiteral("expenses")).remove();
    cleanup.eq(QStringLiteral("workspace_id"), s.workspace);
    // The pattern "latency <runTag> %" matches every row this run inserted, warm-up rows included.
    cleanup.like(QStringLiteral("description"), QStringLiteral("latency ") + runTag + QStringLiteral(" %"));
    co_await cleanup.execute();

    QJsonObject o{{"side", "cpp"},    {"held_rows", initialRows},
                  {"events", events}, {"received", int(samples.size())},
                  {"missed", missed}, {"samples_ms", rounded(samples)}};
    addSummary(o, QString(), samples);
    co_return o;
}

QCoro::Task<> run(QStringList args, int* status) {
    try {
        const QString mode = args.value(1);
        // toInt gives 0 for a missing or non-numeric count, so both cases reach the usage error.
        const int n = args.value(2).toInt();
        if (n <= 0)
            throw BackendError(
                ErrorKind::Usage, Service::Rest,
                QStringLiteral("usage: nv_client_bench load|load-qjson|raw|apply|latency COUNT"));
        QJsonObject o;
        if (mode == QLatin1String("load")) {
            o = co_await benchLoad(n, false);
        } else if (mode == QLatin1String("load-qjson")) {
            o = co_await benchLoad(n, true);
        } else if (mode == QLatin1String("raw")) {
            o = co_await benchRaw(n);
        } else if (mode == QLatin1String("apply")) {
            o = benchApply(n);
        } else if (mode == QLatin1String("latency")) {
            o = co_await benchLatency(n);
            // latency still prints its line, but any missed insert makes the exit status 1.
            if (const int missed = o.value(QLatin1String("missed")).toInt(); missed > 0) {
                std::fprintf(stderr, "nv_client_bench: %d inserts never reached the stream\n", missed);
                *status = 1;
            }
        } else {
            throw BackendError(ErrorKind::Usage, Service::Rest, QStringLiteral("unknown mode: %1").arg(mode));
        }
        o.insert(QStringLiteral("kind"), mode);
        printLine(o);
    } catch (const BackendError& e) {
        std::fprintf(stderr, "nv_client_bench: %s\n", e.toString().toUtf8().constData());
        *status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nv_client_bench: %s\n", e.what());
        *status = 1;
    }
    // Quits in every case, errors included, so app.exec returns.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    // The zero-delay timer starts run only once the event loop is running, which its network and
    // timer waits need. The empty callback only takes the finished task.
    QTimer::singleShot(0, &app, [&] { QCoro::connect(run(app.arguments(), &status), &app, [] {}); });
    const int rc = app.exec();
    // A failure recorded by run takes precedence over exec's return code.
    return status != 0 ? status : rc;
}
