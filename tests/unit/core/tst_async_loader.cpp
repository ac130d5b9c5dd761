/*
 * Drives AsyncLoader and ActionController with answers that the test releases by hand, and checks
 * what the shared Value holds at each step. Pending plays a backend read: fetch() counts its call
 * and waits for settled, and resolve() or fail() stores an answer or an error before emitting that
 * signal. Each test loads through a lambda that returns a Pending fetch and then settles it. The
 * tests cover loading, data and error states, superseded answers being dropped, an owner deleted
 * mid-read, the answer hook, and per-key action status.
 */
#include "core/state/action_controller.h"
#include "core/state/async_loader.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace nv::state;

namespace {

// An answer the test hands over when it wants: resolve() or fail(). The awaiting
// coroutine resumes from the event loop (QCoro queues signal awaits), hence QTRY_*.
class Pending : public QObject {
    Q_OBJECT
public:
    QCoro::Task<QList<int>> fetch() {
        ++calls;
        co_await qCoro(this, &Pending::settled);
        // A non-empty error makes the awaited task throw, which is how the loader sees a failed
        // read; the message becomes the error text the tests compare against.
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        co_return answer;
    }
    void resolve(QList<int> a) {
        answer = std::move(a);
        emit settled();
    }
    void fail(QString message) {
        error = std::move(message);
        emit settled();
    }
    int calls = 0;
    QList<int> answer;
    QString error;
signals:
    void settled();
};

class RowController : public ActionController {
public:
    QCoro::Task<bool> remove(QString id, Pending* gate) {
        // run() keeps the key busy while the lambda's task is pending; the lambda only awaits the
        // gate, so the row stays busy until the test settles it.
        return run(id, [gate]() -> QCoro::Task<> { co_await gate->fetch(); });
    }
};

} // namespace

class TstAsyncLoader : public QObject {
    Q_OBJECT
private slots:
    void first_load_shows_loading_then_data() {
        Value<AsyncValue<QList<int>>> list(AsyncValue<QList<int>>::data({}));
        AsyncLoader<QList<int>> loader(list);
        QObject owner;
        Pending p;
        // false keeps no data during the read, so the value turns to loading at once, before any
        // turn of the event loop.
        loader.load(&owner, false, [&] { return p.fetch(); });
        QVERIFY(list.peek().isLoading());
        p.resolve({1, 2});
        QTRY_COMPARE(list.peek(), AsyncValue<QList<int>>::data({1, 2}));
    }

    void refresh_keeps_data_until_the_answer() {
        Value<AsyncValue<QList<int>>> list(AsyncValue<QList<int>>::data({7}));
        AsyncLoader<QList<int>> loader(list);
        QObject owner;
        Pending p;
        // true keeps the present data {7} visible while the read is in flight.
        loader.load(&owner, true, [&] { return p.fetch(); });
        QCOMPARE(list.peek(), AsyncValue<QList<int>>::data({7}));
        p.fail("offline");
        QTRY_COMPARE(list.peek(), AsyncValue<QList<int>>::error("offline"));
        // After an error a refresh has no data to keep: loading again.
        Pending q;
        loader.load(&owner, true, [&] { return q.fetch(); });
        QVERIFY(list.peek().isLoading());
        q.resolve({});
    }

    void superseded_answer_is_dropped() {
        Value<AsyncValue<QList<int>>> list;
        AsyncLoader<QList<int>> loader(list);
        QObject owner;
        Pending first, second;
        loader.load(&owner, false, [&] { return first.fetch(); });
        // The second load supersedes the first, so only its answer may be written.
        loader.load(&owner, false, [&] { return second.fetch(); });
        second.resolve({2});
        QTRY_COMPARE(list.peek(), AsyncValue<QList<int>>::data({2}));
        first.resolve({1}); // late answer of the earlier read
        // Gives the queued resumption of the first read time to run; the unchanged value then
        // shows that its answer was discarded.
        QTest::qWait(30);
        QCOMPARE(list.peek(), AsyncValue<QList<int>>::data({2}));
        // set() also cancels a read in flight.
        Pending third;
        loader.load(&owner, false, [&] { return third.fetch(); });
        // set() writes {9} directly and also cancels the read in flight.
        loader.set({9});
        third.fail("late");
        QTest::qWait(30);
        // Only one fetch ran, and its later failure left {9} in place.
        QCOMPARE(third.calls, 1);
        QCOMPARE(list.peek(), AsyncValue<QList<int>>::data({9}));
    }

    void owner_gone_touches_nothing() {
        Value<AsyncValue<QList<int>>> list(AsyncValue<QList<int>>::data({5}));
        AsyncLoader<QList<int>> loader(list);
        auto* owner = new QObject;
        Pending p;
        loader.load(owner, true, [&] { return p.fetch(); });
        // The owner is deleted before the answer arrives, so the resumed read must leave the value
        // at {5}.
        delete owner;
        p.resolve({6});
        QTest::qWait(30);
        QCOMPARE(p.calls, 1);
        QCOMPARE(list.peek(), AsyncValue<QList<int>>::data({5}));
    }

    void answer_hook_can_keep_the_value() {
        Value<AsyncValue<QList<int>>> list(AsyncValue<QList<int>>::data({3}));
        AsyncLoader<QList<int>> loader(list);
        QObject owner;
        QStringList seen;
        // The hook gets a null exception_ptr on success and the failure otherwise, and its result
        // decides whether the outcome is written: unreachable keeps {3}, denied is stored, and
        // success stores {4}.
        auto hook = [&](const std::exception_ptr& e) {
            seen << (e ? AsyncLoader<QList<int>>::errorText(e) : QStringLiteral("ok"));
            return seen.size() == 1; // the first failure is retried later, the rest stored
        };
        Pending p, q, r;
        loader.load(
            &owner, true, [&] { return p.fetch(); }, hook);
        p.fail("unreachable");
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(list.peek(), AsyncValue<QList<int>>::data({3}));
        loader.load(
            &owner, true, [&] { return q.fetch(); }, hook);
        q.fail("denied");
        QTRY_COMPARE(list.peek(), AsyncValue<QList<int>>::error("denied"));
        loader.load(
            &owner, true, [&] { return r.fetch(); }, hook);
        r.resolve({4});
        QTRY_COMPARE(list.peek(), AsyncValue<QList<int>>::data({4}));
        QCOMPARE(seen, QStringList({"unreachable", "denied", "ok"}));
    }

    void value_or_reads_past_a_node_error() {
        Value<std::optional<QString>> user(QString("u1"));
        QCOMPARE(user.valueOr(std::nullopt), std::optional<QString>("u1"));
        user.setError("session lost");
        // Once the node holds an error, valueOr yields the fallback.
        QCOMPARE(user.valueOr(std::nullopt), std::nullopt);
        QCOMPARE(user.peek(), std::optional<QString>("u1")); // the last good value stays
    }

    void key_status_per_row() {
        RowController c;
        Pending a, b;
        QSignalSpy spy(&c.keyStatus, &Observable::changed);
        c.remove("row-a", &a);
        c.remove("row-b", &b);
        QVERIFY(c.isBusy("row-a") && c.isBusy("row-b"));
        QCOMPARE(c.busyKeys(), QSet<QString>({"row-a", "row-b"}));
        a.resolve({});
        QTRY_VERIFY(!c.isBusy("row-a"));
        QCOMPARE(c.statusOf("row-a"), ActionStatus::idle());
        QVERIFY(c.isBusy("row-b"));
        b.fail("Only the studio owner can delete the studio.");
        QTRY_VERIFY(c.statusOf("row-b").isFailed());
        QCOMPARE(c.statusOf("row-b").error, QStringLiteral("Only the studio owner can delete the studio."));
        QVERIFY(c.busyKeys().isEmpty());
        // Four emissions for the four status changes above: two rows starting, one finishing and
        // one failing.
        QCOMPARE(spy.count(), 4);
        // The shared status follows the last outcome as before.
        QVERIFY(c.status.peek().isFailed());
    }
};

QTEST_GUILESS_MAIN(TstAsyncLoader)
#include "tst_async_loader.moc"
