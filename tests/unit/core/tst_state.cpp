/*
 * Exercises the state layer. Value notifies only when its content changes, and Derived recomputes
 * once per input change and passes errors downstream. AsyncValue carries loading and error states
 * through map and combine. ActionController reports an operation's progress in status.
 * FakeController drives run with timed coroutines, and QCoro::waitFor spins an event loop until a
 * task finishes, so the timers inside can fire.
 */
#include "core/state/action_controller.h"
#include "core/state/async_value.h"
#include "core/state/value.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace nv::state;
using namespace std::chrono_literals;

namespace {

// A controller whose operations wait, then fail or succeed as told.
class FakeController : public ActionController {
public:
    // Each call starts a separate operation through run; the tests below show it resolving to
    // false when the body throws and to true otherwise.
    QCoro::Task<bool> perform(std::chrono::milliseconds delay, bool fail) {
        return run([delay, fail]() -> QCoro::Task<> {
            // The timer lives in the coroutine frame, so co_await suspends the body until delay
            // has passed while the event loop keeps running.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
            if (fail) throw std::runtime_error("No active workspace selected.");
        });
    }
};

} // namespace

class TstState : public QObject {
    Q_OBJECT
private slots:
    void value_notifies_only_on_real_change() {
        Value<int> v(1);
        QSignalSpy spy(&v, &Observable::changed);
        v.set(1);
        QCOMPARE(spy.count(), 0);
        v.set(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(v.get(), 2);
        // update with a mutation that leaves the number equal sends no notification either, so
        // equality is checked after update too.
        v.update([](int& x) { x += 0; });
        QCOMPARE(spy.count(), 1);
    }

    void derived_recomputes_on_input_change_and_only_then() {
        Value<QString> query;
        Value<QList<int>> raw({1, 2, 3, 4});
        Derived<QList<int>> filtered(
            [](const QList<int>& r, const QString& q) {
                QList<int> out;
                for (int x : r)
                    if (q.isEmpty() || QString::number(x) == q) out << x;
                return out;
            },
            &raw, &query);
        QCOMPARE(filtered.get(), QList<int>({1, 2, 3, 4}));
        // One evaluation by the time of the first get; an equal set on an input must not add
        // another.
        QCOMPARE(filtered.evaluations(), 1);
        QSignalSpy spy(&filtered, &Observable::changed);

        query.set(""); // no change: no recomputation
        QCOMPARE(filtered.evaluations(), 1);
        query.set("3");
        QCOMPARE(filtered.evaluations(), 2);
        QCOMPARE(filtered.get(), QList<int>({3}));
        QCOMPARE(spy.count(), 1);

        raw.set({3, 5}); // recomputed, but the result is the same: no notification
        QCOMPARE(filtered.evaluations(), 3);
        QCOMPARE(spy.count(), 1);
    }

    void diamond_recomputes_the_join_once_per_change() {
        Value<int> source(1);
        Derived<int> doubled([](int s) { return s * 2; }, &source);
        Derived<int> squared([](int s) { return s * s; }, &source);
        // Records every pair the join is called with, in order, so a recomputation with one stale
        // input would show up.
        QList<std::pair<int, int>> seen; // what the join saw, to catch glitches
        Derived<int> sum(
            [&seen](int a, int b) {
                seen.append({a, b});
                return a + b;
            },
            &doubled, &squared);
        // Initially doubled is 2 and squared is 1, giving 3; that first call is seen's first
        // entry.
        QCOMPARE(sum.get(), 3);
        const int before = sum.evaluations();
        source.set(3);
        QCOMPARE(sum.evaluations(), before + 1);
        QCOMPARE(sum.get(), 6 + 9);
        // It never saw a half-updated pair such as (6, 1).
        QCOMPARE(seen.last(), std::make_pair(6, 9));
        // Exactly two calls: the initial (2, 1) and one recomputation with (6, 9) after the
        // change.
        QCOMPARE(seen.size(), 2);
    }

    void errors_reach_derived_values() {
        Value<int> source(1);
        Derived<int> checked(
            [](int s) {
                if (s < 0) throw std::runtime_error("negative amount");
                return s;
            },
            &source);
        Derived<int> downstream([](int c) { return c + 1; }, &checked);
        QSignalSpy spy(&downstream, &Observable::changed);

        source.set(-1);
        QVERIFY(checked.hasError());
        QCOMPARE(checked.error(), QString("negative amount"));
        QVERIFY(downstream.hasError());
        QCOMPARE(downstream.error(), QString("negative amount"));
        // get on a value in error throws StateError rather than returning its last good number.
        QVERIFY_THROWS_EXCEPTION(StateError, downstream.get());
        // Moving into the error state sent one notification downstream.
        QCOMPARE(spy.count(), 1);

        // An error set directly on the source replaces the earlier message all the way down the
        // chain.
        source.setError("stream failed");
        QCOMPARE(downstream.error(), QString("stream failed"));

        source.set(4); // recovery clears the error everywhere
        QVERIFY(!downstream.hasError());
        QCOMPARE(downstream.get(), 5);
    }

    void async_values_pass_errors_and_loading_through() {
        using Rows = AsyncValue<QList<int>>;
        Value<Rows> rows(Rows::loading());
        Value<int> minimum(2);
        Derived<AsyncValue<int>> count(
            [](const Rows& r, int min) {
                return r.map([min](const QList<int>& l) {
                    return int(std::count_if(l.begin(), l.end(), [min](int x) { return x >= min; }));
                });
            },
            &rows, &minimum);
        QVERIFY(count.get().isLoading());
        rows.set(Rows::data({1, 2, 3}));
        // Of 1, 2 and 3, two are at least the minimum 2, so the mapped count is 2.
        QCOMPARE(*count.get().value(), 2);
        rows.set(Rows::error("permission denied"));
        QVERIFY(count.get().hasError());
        QCOMPARE(count.get().errorMessage(), QString("permission denied"));
        // valueOr returns its fallback while the value holds an error.
        QCOMPARE(count.get().valueOr(-1), -1);

        const auto joined =
            combine(Rows::data({1}), AsyncValue<int>::error("x"), [](const QList<int>&, int) { return 0; });
        QVERIFY(joined.hasError());
    }

    void controller_answers_false_and_keeps_the_error() {
        FakeController c;
        // The thrown exception's message ends up as status.error, and perform answers false.
        QVERIFY(!QCoro::waitFor(c.perform(1ms, true)));
        QVERIFY(c.status.get().isFailed());
        QCOMPARE(c.status.get().error, QString("No active workspace selected."));
        QVERIFY(QCoro::waitFor(c.perform(1ms, false)));
        // A later success resets status to idle, discarding the stored error.
        QCOMPARE(c.status.get(), ActionStatus::idle());
    }

    void controller_shows_loading_while_running() {
        FakeController c;
        auto task = c.perform(30ms, false);
        // status already reads loading before any event is processed, so run sets it synchronously
        // before the body's first suspension.
        QVERIFY(c.status.get().isLoading());
        QVERIFY(QCoro::waitFor(std::move(task)));
        QVERIFY(!c.status.get().isLoading());
    }

    void later_outcome_wins() {
        FakeController c;
        // Started back to back: the first fails late, the second succeeds early.
        auto first = c.perform(60ms, true);
        auto second = c.perform(5ms, false);
        QVERIFY(QCoro::waitFor(std::move(second)));
        // status is not loading although the first operation is still pending: the operation that
        // just finished wrote its outcome.
        QVERIFY(c.status.get().isLoading() == false);
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QVERIFY(c.status.get().isFailed()); // finished last, so its outcome stands

        // And the other way round.
        auto a = c.perform(5ms, true);
        auto b = c.perform(60ms, false);
        QVERIFY(!QCoro::waitFor(std::move(a)));
        QVERIFY(QCoro::waitFor(std::move(b)));
        // The success finished last, so idle stands despite the earlier failure.
        QCOMPARE(c.status.get(), ActionStatus::idle());
    }

    void destroyed_input_detaches() {
        auto* source = new Value<int>(1);
        Derived<int> d([](int s) { return s; }, source);
        delete source; // must not leave a dangling dependent behind
        // An unrelated Value changes after the delete, exercising notification while d's input no
        // longer exists.
        Value<int> other(2);
        other.set(3);
        // d keeps the last value it computed, 1, once its input is gone.
        QCOMPARE(d.peek(), 1);
    }
};

QTEST_GUILESS_MAIN(TstState)
#include "tst_state.moc"
