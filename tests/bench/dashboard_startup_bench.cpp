// The overview against the local backend with the demo studio (docs/benchmarks.md,
// "Dashboard: start-up, memory, live change"). Prints one JSON line per measure and a
// Markdown table.
//
//   dashboard_startup_bench startup ROUNDS [EXPENSES]
//       A stored session of the demo owner (signed in once, kept in the session file the
//       program reads when there is no keychain), then ROUNDS starts of the program with
//       `--startup-report`, each a new process, alternating with the same number of
//       starts of nv_hello_window (a bare Qt Widgets window) launched the same way. Timed
//       from just before the process is started to the first frame of the window and to
//       the first frame of the filled overview; resident memory there and after a second
//       of rest. With EXPENSES, the demo studio first grows by that many expenses (removed
//       again at the end).
//   dashboard_startup_bench live INSERTS
//       The demo owner's program state and main shell in this process, on the overview;
//       the demo partner, on a client of their own, inserts INSERTS expenses one by one.
//       Timed from the insert request to the end of the first frame drawn with the new
//       expense in the owner's figures (and, apart, to the moment the owner's list held it).
//
// Reads NV_BACKEND_ENV (the local backend's address, keys and the demo accounts). Start
// the programs under the display to be measured (QT_QPA_PLATFORM / DISPLAY are passed on).
#include "app_main_shell.h"
#include "app_state.h"
#include "core/config/app_theme.h"
#include "core/config/env_store.h"
#include "core/widgets/shell/main_shell.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "startup_report.h"

#include <nv/backend/session_store.h>
#include <nv/backend/supabase_client.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace nv;

namespace {

// Keys and addresses read from the NV_BACKEND_ENV file in main, before either mode runs. http,
// signedIn and runStartup read from it.
QHash<QString, QString> g_env;

// All zeros when there were no samples.
struct Stats {
    double median = 0, p90 = 0, p99 = 0, max = 0;
    size_t n = 0;
};
// Nearest-rank percentiles over a sorted copy; the vector is taken by value, so the caller's
// samples keep their order.
Stats statsOf(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double p) {
        // The index is ceil(p * n) - 1, capped at the last element. With n = 10 the median is
        // index 4, p90 is index 8 and p99 is ceil(9.9) - 1 = 9, the maximum. With n = 1 every rank
        // is index 0.
        return v[std::min(size_t(std::ceil(p * double(v.size()))) - 1, v.size() - 1)];
    };
    s.median = rank(0.5);
    s.p90 = rank(0.9);
    s.p99 = rank(0.99);
    s.max = v.back();
    s.n = v.size();
    return s;
}
// Prints one JSON line per measure and returns the stats for the Markdown table printed
// afterwards.
Stats report(const char* measure, const std::vector<double>& samples, const char* unit = "ms") {
    const Stats s = statsOf(samples);
    std::printf("{\"measure\":\"%s\",\"unit\":\"%s\",\"n\":%zu,\"median\":%.2f,\"p90\":%.2f,\"p99\":%.2f,"
                "\"max\":%.2f}\n",
                measure, unit, s.n, s.median, s.p90, s.p99, s.max);
    // Flushed so each JSON line is out before the next, slower measure runs, even when stdout is a
    // pipe.
    std::fflush(stdout);
    return s;
}

struct Reply {
    int status = 0;
    QByteArray body;
};
// Sends one request to the backend's REST path with the service role key, blocking in a nested
// event loop until the reply finishes. Status is 0 when no HTTP response came back. grow checks
// the status, while both cleanups ignore it.
Reply http(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
    static QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(g_env.value("SUPABASE_URL") + path));
    req.setTransferTimeout(600000);
    const QByteArray key = g_env.value("SUPABASE_SERVICE_ROLE_KEY").toUtf8();
    req.setRawHeader("apikey", key);
    req.setRawHeader("Authorization", "Bearer " + key);
    req.setRawHeader("Content-Type", "application/json");
    // The server is asked to send no rows back, so a successful body is usually empty.
    req.setRawHeader("Prefer", "return=minimal");
    QNetworkReply* r = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
    r->deleteLater();
    return out;
}

// Polls pred every millisecond while running a local event loop, so network replies, signals and
// paints keep being delivered. It returns pred's final value. With a predicate that is always
// false it acts as a sleep that keeps the event loop running.
template <typename P>
bool waitUntil(P pred, int ms) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (pred()) loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
    return pred();
}

// Signs in with the shared demo password and blocks until done, aborting when no user results.
// Without a store the session stays in memory. Token refresh is off, so no background refresh
// lands during a measurement.
std::shared_ptr<backend::SupabaseClient> signedIn(const QString& email,
                                                  std::shared_ptr<backend::SessionStore> store = {}) {
    backend::ClientOptions o;
    o.sessionStore = store ? store : std::make_shared<backend::MemorySessionStore>();
    o.auth.autoRefreshToken = false;
    auto client = std::make_shared<backend::SupabaseClient>(QUrl(g_env.value("SUPABASE_URL")),
                                                            g_env.value("SUPABASE_ANON_KEY"), o);
    QCoro::waitFor(client->auth().signInWithPassword(email, g_env.value("DEMO_PASSWORD")));
    if (!client->auth().currentUser()) qFatal("signing in as %s failed", qPrintable(email));
    return client;
}

// The demo owner's studio id, read with the owner's own session.
QString demoStudio(backend::SupabaseClient& owner) {
    // Takes the first workspace row this session can read.
    const QJsonArray rows = QCoro::waitFor(owner.from("workspaces").select("id").execute());
    if (rows.isEmpty()) qFatal("the demo owner has no studio");
    return rows.first().toObject().value("id").toString();
}

// Every row grow adds carries this prefix in its description, which is how shrink later deletes
// exactly those rows.
const QString kGrowMarker = QStringLiteral("Bench growth");

// Posts the rows in batches of up to 2000 per request; 5000 rows go as 2000, 2000 and 1000.
// Amounts follow (i * 37) % 500000 cents, and dates cycle over 1100 days. Any non-2xx reply
// aborts.
void grow(const QString& studio, int rows) {
    std::fprintf(stderr, "[bench] adding %d expenses to the demo studio\n", rows);
    const QStringList categories{"software", "hardware", "marketing", "salaries", "other", "art_assets"};
    for (int at = 0; at < rows; at += 2000) {
        QJsonArray chunk;
        for (int i = at; i < std::min(rows, at + 2000); ++i)
            chunk.append(
                QJsonObject{{"workspace_id", studio},
                            {"amount", double((i * 37) % 500000) / 100},
                            {"date", QDate::currentDate().addDays(-(i % 1100)).toString(Qt::ISODate)},
                            {"category", categories[i % categories.size()]},
                            {"description", QStringLiteral("%1 %2").arg(kGrowMarker).arg(i)},
                            {"payment_method", "Credit Card"}});
        const Reply r =
            http("POST", "/rest/v1/expenses", QJsonDocument(chunk).toJson(QJsonDocument::Compact));
        if (r.status / 100 != 2) qFatal("growing the studio failed: %d %s", r.status, r.body.constData());
    }
}

void shrink(const QString& studio) {
    // The filter keeps to this studio and to descriptions matching the marker followed by the
    // wildcard, percent-encoded for the query string.
    http("DELETE", "/rest/v1/expenses?workspace_id=eq." + studio + "&description=like." +
                       QUrl::toPercentEncoding(kGrowMarker + "*"));
}

// -1 marks a time the child never reported; runOnce and runStartup abort on those they need.
struct Start {
    double firstWindowMs = -1, filledMs = -1, rssMb = 0, settledMb = 0;
    QByteArray contents;
};

// Runs the program to completion, with stderr discarded, and parses its stdout lines of the form
// "startup NAME VALUE". Times are read as steadyNs timestamps and made relative to t0, taken just
// before start. A report of t0 + 350000000 gives 350 ms. Memory values arrive in kB and are
// divided by 1024.
Start runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    const long long t0 = StartupReport::steadyNs();
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        qFatal("%s did not finish", qPrintable(program));
    }
    Start s;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // The contents line can hold more than three fields, so it is picked out before the
        // field-count check below.
        if (line.startsWith("startup contents ")) s.contents = line.mid(17);
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3 || f[0] != "startup") continue;
        const double v = f[2].toDouble();
        if (f[1] == "first-window") s.firstWindowMs = (v - double(t0)) / 1e6;
        if (f[1] == "dashboard-filled") s.filledMs = (v - double(t0)) / 1e6;
        if (f[1] == "rss-kb") s.rssMb = v / 1024;
        if (f[1] == "rss-settled-kb") s.settledMb = v / 1024;
    }
    // A missing first-window time counts as a failure, like a non-zero exit.
    if (p.exitCode() != 0 || s.firstWindowMs < 0)
        qFatal("%s failed (exit %d)", qPrintable(program), p.exitCode());
    return s;
}

int runStartup(int rounds, int extraExpenses) {
    // The program is looked for two levels above this binary's folder, and the hello window beside
    // it.
    const QString buildDir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../..");
    const QString app = QDir(buildDir).absoluteFilePath("app/nortavale");
    const QString hello = QCoreApplication::applicationDirPath() + "/nv_hello_window";
    if (!QFile::exists(app) || !QFile::exists(hello)) qFatal("build nortavale and nv_hello_window first");

    // A copy of the program beside resources of its own: the build's, with a configuration
    // file naming the local backend (the build's own stays untouched).
    QTemporaryDir dir;
    const QString appDir = dir.filePath("app");
    QDir().mkpath(appDir + "/resources");
    const QString appCopy = appDir + "/nortavale";
    if (!QFile::copy(app, appCopy)) qFatal("cannot copy the program");
    const QDir buildResources(QDir(buildDir).absoluteFilePath("app/resources"));
    // Each resource is linked rather than copied, except .env, which is written fresh below.
    for (const QString& entry : buildResources.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != ".env")
            QFile::link(buildResources.absoluteFilePath(entry), appDir + "/resources/" + entry);
    {
        QFile env(appDir + "/resources/.env");
        if (!env.open(QIODevice::WriteOnly)) qFatal("cannot write the configuration file");
        env.write(("SUPABASE_URL=" + g_env.value("SUPABASE_URL") +
                   "\nSUPABASE_ANON_KEY=" + g_env.value("SUPABASE_ANON_KEY") + "\n")
                      .toUtf8());
    }

    // The stored session: the demo owner signed in once, kept where the program looks for
    // it without a keychain (this process uses the same configuration folder and names).
    const QString config = dir.filePath("config");
    QDir().mkpath(config);
    // Set in this process as well, so defaultSessionFallbackPath resolves to the same file the
    // children will read under the same XDG_CONFIG_HOME.
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const QString sessionFile = backend::defaultSessionFallbackPath();
    auto owner =
        signedIn(g_env.value("DEMO_EMAIL"), std::make_shared<backend::SettingsSessionStore>(sessionFile));
    // Without the stored file every child would start signed out and the overview would never
    // fill.
    if (!QFile::exists(sessionFile)) qFatal("no session was stored in %s", qPrintable(sessionFile));
    const QString studio = demoStudio(*owner);
    if (extraExpenses > 0) grow(studio, extraExpenses);

    // Each child gets the temporary config and home folders and a USER of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("HOME", dir.path());
    env.insert("USER", "nv-startup-bench"); // a single-instance name of its own
    env.remove("DBUS_SESSION_BUS_ADDRESS"); // no keychain: the session file is read
    env.remove("NV_BACKEND_ENV");

    std::vector<double> helloFirst, appFirst, appFilled, helloRss, appRss, appSettled;
    // One start of each first, not counted (the program's files in the page cache).
    runOnce(hello, {}, env);
    runOnce(appCopy, {"--startup-report"}, env);
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < 2; ++which) {
            // Even rounds start the hello window first and odd rounds start the program first. For
            // r = 0, which = 0 is the hello window; for r = 1, which = 0 is the program.
            const bool helloTurn = (which == 0) == (r % 2 == 0); // alternate who goes first
            if (helloTurn) {
                const Start s = runOnce(hello, {}, env);
                helloFirst.push_back(s.firstWindowMs);
                helloRss.push_back(s.rssMb);
            } else {
                const Start s = runOnce(appCopy, {"--startup-report"}, env);
                if (s.filledMs < 0) qFatal("the overview did not fill");
                // Shown once, on the first round, as a check of what the overview displayed.
                if (r == 0) std::fprintf(stderr, "[bench] the overview shows %s\n", s.contents.constData());
                appFirst.push_back(s.firstWindowMs);
                appFilled.push_back(s.filledMs);
                appRss.push_back(s.rssMb);
                appSettled.push_back(s.settledMb);
            }
        }
    }
    // Removes only the marked rows grow added, after every round has run.
    if (extraExpenses > 0) shrink(studio);

    // Added to each program measure name, for example " (+5000 expenses)".
    const QByteArray suffix = extraExpenses > 0
                                  ? QByteArray(" (+") + QByteArray::number(extraExpenses) + " expenses)"
                                  : QByteArray();
    const Stats hf = report("hello window: start -> first frame", helloFirst);
    const Stats af = report(("nortavale: start -> first frame" + suffix).constData(), appFirst);
    const Stats afl = report(("nortavale: start -> filled overview drawn" + suffix).constData(), appFilled);
    const Stats hr = report("hello window: resident memory", helloRss, "MB");
    const Stats ar =
        report(("nortavale: resident memory at the filled overview" + suffix).constData(), appRss, "MB");
    const Stats as =
        report(("nortavale: resident memory a second later" + suffix).constData(), appSettled, "MB");
    std::printf("\n| Measure%s | median | p90 | max |\n|---|---|---|---|\n", suffix.constData());
    std::printf("| Hello window, start → first frame (ms) | %.1f | %.1f | %.1f |\n", hf.median, hf.p90,
                hf.max);
    std::printf("| NortaVale, start → first frame (ms) | %.1f | %.1f | %.1f |\n", af.median, af.p90, af.max);
    std::printf("| NortaVale, start → filled overview drawn (ms) | %.1f | %.1f | %.1f |\n", afl.median,
                afl.p90, afl.max);
    // Both ratios divide by the hello window's median first frame, so they compare against a bare
    // window started the same way.
    std::printf("| Ratio first frame, NortaVale / hello (medians) | %.2f× | | |\n", af.median / hf.median);
    std::printf("| Ratio filled overview / hello first frame (medians) | %.2f× | | |\n",
                afl.median / hf.median);
    std::printf("| Hello window, resident memory (MB) | %.1f | | %.1f |\n", hr.median, hr.max);
    std::printf("| NortaVale, resident memory at the filled overview (MB) | %.1f | | %.1f |\n", ar.median,
                ar.max);
    std::printf("| NortaVale, resident memory a second later (MB) | %.1f | | %.1f |\n", as.median, as.max);
    return 0;
}

// Reports the end of the first frame drawn while `ready` holds, once armed.
class FrameClock : public QObject {
public:
    // The filter is installed on the whole application, so it sees paint events for every widget.
    // eventFilter keeps only those inside window_.
    explicit FrameClock(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    // Resets both times. ready decides from which paint on the frame counts.
    void arm(std::function<bool()> ready) {
        ready_ = std::move(ready);
        doneNs_ = 0;
        startNs_ = 0;
    }
    long long doneNs() const { return doneNs_; }
    long long startNs() const { return startNs_; } // the frame's first paint began

protected:
    // At the first paint in the window while ready_ holds, this records the start and queues a
    // call. That call runs once the event loop gets back to posted events, after the painting now
    // under way, and marks the frame done. queued_ and a non-zero doneNs_ ignore later paints
    // until the next arm. It always returns false, so painting goes on.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || !ready_ || queued_ || doneNs_ || !o->isWidgetType() ||
            static_cast<QWidget*>(o)->window() != window_ || !ready_())
            return false;
        queued_ = true;
        startNs_ = StartupReport::steadyNs();
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                doneNs_ = StartupReport::steadyNs();
                // Cleared so no further frame is measured until arm is called again.
                ready_ = nullptr;
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* window_;
    std::function<bool()> ready_;
    bool queued_ = false;
    long long doneNs_ = 0, startNs_ = 0;
};

// Runs the owner's full shell in this process and the partner as a separate client, so each insert
// reaches the owner through the backend's change feed. Preferences go to a temporary INI file.
int runLive(int inserts) {
    QTemporaryDir dir;
    AppState::Options o;
    o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    AppState state(std::nullopt, o);
    state.env.setForTesting({});
    state.session.setClient(signedIn(g_env.value("DEMO_EMAIL")));
    auto partner = signedIn(g_env.value("DEMO_PARTNER_EMAIL"));
    const QString studio = demoStudio(*partner);

    QWidget host;
    MainShell* shell = makeMainShell(state, &host);
    host.resize(1280, 800);
    shell->resize(host.size());
    host.show();
    // Waits up to 60 s for the first filled overview before anything is measured.
    if (!waitUntil([&] { return overviewFilled(state, &host); }, 60000)) qFatal("the overview did not fill");
    waitUntil([] { return false; }, 500); // let the change feed's subscriptions settle

    // Looks at the owner's current expense list; false while it holds no data.
    const auto holds = [&](const QString& id) {
        const auto* rows = state.expenses.rawExpenses.list.peek().value();
        return rows &&
               std::any_of(rows->begin(), rows->end(), [&](const ExpenseModel& e) { return e.id == id; });
    };
    FrameClock clock(&host);
    std::vector<double> toPaint, toList, listToFrame, drawing;
    QStringList ids;
    for (int i = 0; i < inserts; ++i) {
        // A fresh id per insert lets holds find exactly this row and lets the cleanup delete it by
        // id.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ids << id;
        const QJsonObject row{{"id", id},
                              {"workspace_id", studio},
                              {"amount", 100 + i},
                              {"date", QDate::currentDate().toString(Qt::ISODate)},
                              {"category", "software"},
                              {"description", QStringLiteral("Canlı ölçüm %1").arg(i)},
                              {"payment_method", "Credit Card"}};
        long long listNs = 0;
        // Records the first moment the owner's list contains the new row. It stays connected only
        // for this insert, since it captures listNs, a local of this iteration.
        const QMetaObject::Connection seen =
            QObject::connect(&state.expenses.rawExpenses.list, &state::Observable::changed, &host, [&] {
                if (!listNs && holds(id)) listNs = StartupReport::steadyNs();
            });
        // Armed before the request starts, so the first qualifying paint cannot be missed.
        clock.arm([&] { return holds(id) && overviewFilled(state, &host); });
        const long long t0 = StartupReport::steadyNs();
        // The request proceeds while waitUntil runs the event loop; its task is awaited only after
        // the frame has been seen.
        auto insert = partner->from("expenses").insert(row).execute();
        if (!waitUntil([&] { return clock.doneNs() != 0; }, 15000))
            qFatal("insert %d never reached the overview", i);
        QObject::disconnect(seen);
        // For t0 = 0, the list holding the row at 40 ms, the frame beginning at 45 ms and done at
        // 52 ms, this gives 52 to paint, 40 to the list, 5 in between and 7 of drawing.
        toPaint.push_back(double(clock.doneNs() - t0) / 1e6);
        toList.push_back(double(listNs - t0) / 1e6);
        listToFrame.push_back(double(clock.startNs() - listNs) / 1e6);
        drawing.push_back(double(clock.doneNs() - clock.startNs()) / 1e6);
        QCoro::waitFor(std::move(insert));
        // A 20 ms pause with the event loop running, so leftover events from this insert settle
        // before the next.
        waitUntil([] { return false; }, 20);
    }
    // Each inserted row is deleted by its id; the replies are ignored.
    for (const QString& id : ids) http("DELETE", "/rest/v1/expenses?id=eq." + id);

    const Stats list = report("insert by another client -> the owner's expense list holds it", toList);
    const Stats paint = report("insert by another client -> overview frame drawn with it", toPaint);
    const Stats between = report("the list holds it -> the frame's first paint begins", listToFrame);
    const Stats draw = report("the frame's paint (begin -> drawn and handed over)", drawing);
    std::printf("\n| Measure | p50 | p90 | p99 | max |\n|---|---|---|---|---|\n");
    std::printf("| Insert → owner's list holds it (ms) | %.2f | %.2f | %.2f | %.2f |\n", list.median,
                list.p90, list.p99, list.max);
    std::printf("| Insert → overview drawn with it (ms) | %.2f | %.2f | %.2f | %.2f |\n", paint.median,
                paint.p90, paint.p99, paint.max);
    std::printf("| of which: list holds it → frame begins (ms) | %.2f | %.2f | %.2f | %.2f |\n",
                between.median, between.p90, between.p99, between.max);
    std::printf("| of which: the frame drawn (ms) | %.2f | %.2f | %.2f | %.2f |\n", draw.median, draw.p90,
                draw.p99, draw.max);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The same names as the program, so this process resolves the same configuration folder and
    // names the children use.
    QApplication::setApplicationName(QStringLiteral("NortaVale"));
    QApplication::setOrganizationName(QStringLiteral("NortaVale"));
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QStringList args = QApplication::arguments();
    QFile f(qEnvironmentVariable("NV_BACKEND_ENV"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("NV_BACKEND_ENV must name the local backend's environment file");
    g_env = config::parseDotEnv(f.readAll());
    const QString mode = args.value(1);
    // toInt gives 0 for a missing or non-numeric argument, which falls through to the usage
    // message. A missing EXPENSES likewise gives 0, meaning no growth.
    const int n = args.value(2).toInt();
    if (mode == "startup" && n > 0) return runStartup(n, args.value(3).toInt());
    if (mode == "live" && n > 0) {
        // The theme is applied only for live, the one mode that draws in this process.
        AppTheme::apply(app, AppTheme::Mode::Light);
        return runLive(n);
    }
    std::fprintf(stderr, "usage: dashboard_startup_bench startup ROUNDS [EXPENSES] | live INSERTS\n");
    return 2;
}
