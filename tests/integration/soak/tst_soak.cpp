// Three clients of one studio write and delete projects for a bounded time while the
// server is restarted twice, PostgreSQL once, and one client's network drops for a few
// seconds. Afterwards every write reported as done is stored, no write reported as
// failed is, every client's live list equals the stored rows, the server's descriptors
// and memory are back near where they were, and nothing failed outside a restart.
//
// NV_SOAK_SECONDS sets the length (120 by default; run the program by hand with 1800
// for the long variant: NV_BACKEND_ENV and NV_BUILD_DIR as CTest sets them, and
// QTEST_FUNCTION_TIMEOUT above the length in milliseconds, or QtTest stops it at 5 minutes).

#include "pausing_relay.h"
#include "records_fixture.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>

using namespace nv;
using namespace records_test;

namespace {

struct Write {
    int client = 0;
    bool create = true; // else a delete
    QString name;
    bool ok = false;
    qint64 started = 0;
    qint64 finished = 0;
};

struct Window {
    QString what;
    qint64 from = 0;
    qint64 to = 0;
};

QString localDir() { return qEnvironmentVariable("NV_LOCAL_DIR"); }

qint64 serverPid() {
    QFile f(localDir() + "/server.pid");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

bool alive(qint64 pid) { return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

int openDescriptors(qint64 pid) {
    return int(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

qint64 residentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

bool healthy() { return http("GET", QUrl(env("SUPABASE_URL") + "/health")).status == 200; }

// Stops the server with SIGTERM (it finishes the answers in progress) and starts it
// again on the same address with the same settings.
bool restartServer() {
    const qint64 pid = serverPid();
    if (!alive(pid)) return false;
    ::kill(pid_t(pid), SIGTERM);
    if (!QTest::qWaitFor([&] { return !alive(pid); }, 10000)) return false;
    QProcess p;
    p.setProgram(qEnvironmentVariable("NV_BUILD_DIR") + "/server/nv-server");
    p.setArguments({"--config", localDir() + "/server.conf"});
    p.setStandardOutputFile(localDir() + "/server.err", QIODevice::Append);
    p.setStandardErrorFile(localDir() + "/server.err", QIODevice::Append);
    qint64 started = 0;
    if (!p.startDetached(&started)) return false;
    QFile f(localDir() + "/server.pid");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(QByteArray::number(started) + '\n');
    f.close();
    return QTest::qWaitFor(healthy, 15000);
}

bool restartPostgres() {
    const QStringList pgCtl{"/usr/lib/postgresql/15/bin/pg_ctl",
                            "-D",
                            localDir() + "/pg/data",
                            "restart",
                            "-m",
                            "fast",
                            "-w",
                            "-l",
                            localDir() + "/pg/log/postgres.log"};
    QProcess p;
    if (::getuid() == 0) p.start("runuser", QStringList{"-u", "postgres", "--"} + pgCtl);
    else p.start(pgCtl.first(), pgCtl.mid(1));
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TstSoak : public QObject {
    Q_OBJECT

    QElapsedTimer clock;
    QList<Write> writes;
    QList<Window> faults;
    QString studio;
    int running = 0;

    // One client's writes until `until` (ms on the clock): mostly new projects, and
    // deletes of its own projects once its list shows them (a list that has not caught
    // up with a delete yet must not lead to deleting the same row twice).
    QCoro::Task<> writer(Actor& actor, int client, qint64 until) {
        ++running;
        int n = 0;
        QSet<QString> deleted;
        auto* random = QRandomGenerator::global();
        while (clock.elapsed() < until) {
            QList<QString> own;
            if (const auto* rows = actor.projects.projects.list.peek().value())
                for (const ProjectModel& p : *rows)
                    if (p.name.startsWith(QStringLiteral("soak %1 ").arg(client)) && !deleted.contains(p.id))
                        own << p.id + u'|' + p.name;
            Write w;
            w.client = client;
            w.create = own.isEmpty() || (own.size() < 60 && random->bounded(100) < 65);
            w.started = clock.elapsed();
            if (w.create) {
                ProjectModel p;
                p.workspaceId = studio;
                p.name = w.name = QStringLiteral("soak %1 #%2").arg(client).arg(++n);
                w.ok = co_await actor.projectActions.createProject(p);
            } else {
                const QStringList pick = own.at(int(random->bounded(qsizetype(own.size())))).split(u'|');
                w.name = pick.at(1);
                w.ok = co_await actor.projectActions.deleteProject(pick.at(0));
                if (w.ok) deleted.insert(pick.at(0));
            }
            w.finished = clock.elapsed();
            writes << w;
            co_await QCoro::sleepFor(std::chrono::milliseconds(40 + random->bounded(120)));
        }
        --running;
    }

    bool excused(const Write& w) const {
        for (const Window& f : faults)
            if (w.started <= f.to && w.finished >= f.from) return true;
        return false;
    }

private slots:
    void soak() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        const qint64 seconds = qEnvironmentVariableIntValue("NV_SOAK_SECONDS") > 0
                                   ? qEnvironmentVariableIntValue("NV_SOAK_SECONDS")
                                   : 120;
        const qint64 length = seconds * 1000;

        const QString email = uniqueEmail("soak");
        QVERIFY(!seedUser(email, kPassword, {{"studio_name", "Soak Studio"}, {"currency_code", "EUR"}})
                     .isEmpty());
        // The third client reaches the server through a relay whose network can drop.
        const QUrl direct(env("SUPABASE_URL"));
        PausingRelay relay(quint16(direct.port()));
        QUrl relayed = direct;
        relayed.setPort(relay.port());
        std::array<std::unique_ptr<Actor>, 3> clients;
        for (int i = 0; i < 3; ++i) {
            clients[i] = i == 2 ? std::make_unique<Actor>(newClient(relayed)) : std::make_unique<Actor>();
            QVERIFY(clients[i]->signIn(email));
            QVERIFY(waitList(clients[i]->projects.projects.list, [](const auto&) { return true; }));
        }
        studio = clients[0]->studioId.get();

        clock.start();
        for (int i = 0; i < 3; ++i) writer(*clients[i], i + 1, length * 85 / 100);

        const auto at = [&](qint64 ms) { QTest::qWait(int(std::max<qint64>(0, ms - clock.elapsed()))); };
        const auto fault = [&](const QString& what, const std::function<bool()>& act) {
            Window w{what, clock.elapsed(), 0};
            const bool ok = act();
            w.to = clock.elapsed();
            faults << w;
            qInfo().noquote()
                << QStringLiteral("[soak] %1 at %2 ms took %3 ms").arg(what).arg(w.from).arg(w.to - w.from);
            return ok;
        };

        at(length * 20 / 100);
        QVERIFY(fault("server restart", restartServer));
        at(length * 40 / 100);
        QVERIFY(fault("server restart", restartServer));
        // The server as it runs from now on, once the clients are back on it.
        at(length * 47 / 100);
        const qint64 pid = serverPid();
        const int fdsBefore = openDescriptors(pid);
        const qint64 rssBefore = residentKb(pid);
        at(length * 55 / 100);
        QVERIFY(fault("PostgreSQL restart", restartPostgres));
        at(length * 70 / 100);
        relay.pause(4000); // not a restart: nothing may fail because of it
        QVERIFY(QTest::qWaitFor([&] { return running == 0; }, int(length)));

        // What is stored, by name.
        QHash<QString, QString> stored; // name -> id
        for (const QJsonValue& v : serviceSelect("projects", "select=id,name&workspace_id=eq." + studio))
            stored.insert(v["name"].toString(), v["id"].toString());

        QHash<QString, bool> shouldExist; // by name, from the reported outcomes in order
        QStringList wrong;
        int failed = 0;
        for (const Write& w : std::as_const(writes)) {
            if (w.ok) shouldExist[w.name] = w.create;
            else if (w.create) shouldExist[w.name] = false;
            if (!w.ok) {
                ++failed;
                if (!excused(w))
                    wrong << QStringLiteral("%1 of '%2' failed at %3–%4 ms, outside any restart")
                                 .arg(w.create ? "create" : "delete", w.name)
                                 .arg(w.started)
                                 .arg(w.finished);
            }
        }
        for (auto it = shouldExist.cbegin(); it != shouldExist.cend(); ++it)
            if (stored.contains(it.key()) != it.value())
                wrong << QStringLiteral("'%1' is %2 stored").arg(it.key(), it.value() ? "not" : "still");
        for (const QString& name : stored.keys())
            if (!shouldExist.contains(name))
                wrong << QStringLiteral("'%1' is stored but was never written").arg(name);
        qInfo().noquote() << QStringLiteral("[soak] %1 writes, %2 failed (during restarts), %3 rows stored")
                                 .arg(writes.size())
                                 .arg(failed)
                                 .arg(stored.size());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY(writes.size() > 100);

        // Every client's live list is exactly the stored rows.
        QStringList expectedIds = stored.values();
        expectedIds.sort();
        for (int i = 0; i < 3; ++i) {
            const auto ids = [&] {
                QStringList out;
                if (const auto* rows = clients[i]->projects.projects.list.peek().value())
                    for (const ProjectModel& p : *rows) out << p.id;
                out.sort();
                return out;
            };
            QVERIFY2(QTest::qWaitFor([&] { return ids() == expectedIds; }, 30000),
                     qPrintable(QStringLiteral("client %1 holds %2 rows, %3 are stored")
                                    .arg(i + 1)
                                    .arg(ids().size())
                                    .arg(expectedIds.size())));
        }

        // The server gave back what the faults cost it.
        QVERIFY(alive(pid));
        const int fdsAfter = openDescriptors(pid);
        const qint64 rssAfter = residentKb(pid);
        qInfo().noquote() << QStringLiteral("[soak] server descriptors %1 -> %2, resident %3 -> %4 KiB")
                                 .arg(fdsBefore)
                                 .arg(fdsAfter)
                                 .arg(rssBefore)
                                 .arg(rssAfter);
        QVERIFY2(fdsAfter <= fdsBefore + 8, "the server holds descriptors it no longer needs");
        QVERIFY2(rssAfter <= rssBefore + 40 * 1024, "the server's memory kept growing");
    }
};

QTEST_GUILESS_MAIN(TstSoak)
#include "tst_soak.moc"
