// Whether the backend answers: the notice's value, the growing pauses between attempts and
// the signal on which failed reads are repeated.
#include <nv_test/fake_transport.h>

#include "core/network/connection_state.h"

#include <nv/backend/supabase_client.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace nv;
using namespace nv::backend;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    bool down = false;
    int probes = 0;
    QElapsedTimer clock;
    QList<qint64> probeTimes; // ms since the fixture was made
    std::shared_ptr<test::FakeTransport> transport =
        std::make_shared<test::FakeTransport>([this](const HttpRequest& r) -> HttpResponse {
            if (r.url.path() == "/auth/v1/health") {
                ++probes;
                probeTimes << clock.elapsed();
            }
            if (down)
                throw BackendError(ErrorKind::Connection, Service::Rest,
                                   QStringLiteral("Connection refused"));
            return test::json(200, "[]");
        });
    state::Value<std::shared_ptr<SupabaseClient>> client;

    Fixture() {
        clock.start();
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        client.set(std::make_shared<SupabaseClient>(QUrl("http://backend.test"), "anon-key", o));
    }
    void read() {
        try {
            nv_test::wait(client.peek()->from("workspaces").select().execute());
        } catch (const BackendError&) {}
    }
};

ConnectionState::Options quick() {
    ConnectionState::Options o;
    o.backoff = {50ms, 100ms, 200ms};
    return o;
}

} // namespace

class TstConnectionState : public QObject {
    Q_OBJECT
private slots:
    void unreachableThenRestored() {
        Fixture f;
        ConnectionState connection(&f.client, quick());
        QSignalSpy restored(&connection, &ConnectionState::restored);
        QVERIFY(connection.reachable.peek());

        f.down = true;
        f.read();
        QVERIFY(!connection.reachable.peek());
        QVERIFY(connection.nextAttemptIn() > 0ms);
        // The backend is asked again while it stays away, with growing pauses.
        QTRY_VERIFY_WITH_TIMEOUT(f.probes >= 3, 3000);
        QCOMPARE(restored.count(), 0);
        QVERIFY(!connection.reachable.peek());

        f.down = false;
        QTRY_VERIFY_WITH_TIMEOUT(connection.reachable.peek(), 3000);
        QCOMPARE(restored.count(), 1);
        QVERIFY(connection.nextAttemptIn() == 0ms);
        const int probesWhenBack = f.probes;
        QTest::qWait(400);
        QCOMPARE(f.probes, probesWhenBack); // nothing more is asked once it answers
    }

    void pausesGrowUpToTheLast() {
        // Gaps between attempts are read from when the probes arrive: a busy machine can
        // only make them longer, so each lower bound holds (timers may fire 5 % early, and
        // the times are whole milliseconds, so a gap may read 1 ms short).
        Fixture f;
        ConnectionState::Options o;
        o.backoff = {100ms, 300ms, 600ms};
        ConnectionState connection(&f.client, o);
        f.down = true;
        f.read(); // the client's own retries of this read may already overlap the first probes
        QTRY_VERIFY_WITH_TIMEOUT(f.probes >= 4, 10000);
        const QList<qint64> t = f.probeTimes;
        QVERIFY2(t[1] - t[0] >= 284, qPrintable(QString::number(t[1] - t[0])));
        QVERIFY2(t[2] - t[1] >= 569, qPrintable(QString::number(t[2] - t[1])));
        QVERIFY2(t[3] - t[2] >= 569, qPrintable(QString::number(t[3] - t[2])));
        // Stays at the last step: the pause now running is never longer than it (a coarse
        // timer may be set up to 5 % later).
        QVERIFY2(connection.nextAttemptIn() <= 630ms,
                 qPrintable(QString::number(connection.nextAttemptIn().count())));
    }

    void anAnswerOfAnyReadEndsTheNotice() {
        Fixture f;
        ConnectionState::Options o;
        o.backoff = {10s}; // no probe within the test: the next read decides
        ConnectionState connection(&f.client, o);
        QSignalSpy restored(&connection, &ConnectionState::restored);
        f.down = true;
        f.read();
        QVERIFY(!connection.reachable.peek());
        f.down = false;
        f.read();
        QVERIFY(connection.reachable.peek());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(f.probes, 0);
    }

    void anotherClientStartsReachable() {
        Fixture f;
        ConnectionState connection(&f.client, quick());
        f.down = true;
        f.read();
        QVERIFY(!connection.reachable.peek());
        Fixture other;
        f.client.set(other.client.peek());
        QVERIFY(connection.reachable.peek());
        QVERIFY(connection.nextAttemptIn() == 0ms);
    }
};

QTEST_GUILESS_MAIN(TstConnectionState)
#include "tst_connection_state.moc"
