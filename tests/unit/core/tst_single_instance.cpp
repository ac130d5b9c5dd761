/*
 * Checks the local-socket handoff between two SingleInstance objects that share one name. forward
 * fails while no copy listens. Once one listens, each forwarded link, the empty one included,
 * arrives unchanged through linkReceived. A client that sends more than kMaxLinkBytes without a
 * newline produces no signal.
 */
#include "core/services/single_instance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void second_start_hands_its_link_to_the_running_copy() {
        // A random name per test keeps runs from meeting each other or a real running copy on the
        // same socket.
        const QString name = "nv-test-" + QUuid::createUuid().toString(QUuid::Id128);
        nv::SingleInstance running(name);
        nv::SingleInstance second(name);
        QVERIFY(!second.forward("nortavale://nobody-listens", 200)); // no copy runs yet
        QVERIFY(running.listen());
        QSignalSpy spy(&running, &nv::SingleInstance::linkReceived);
        const QString link = "nortavale://invite?email=a%40b.co&studio=Foo#access_token=x.y.z";
        QVERIFY(second.forward(link));
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.takeFirst().at(0).toString(), link);
        QVERIFY(second.forward(QString())); // a plain second start just brings the window up
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.takeFirst().at(0).toString(), QString());
    }

    void oversized_garbage_is_dropped() {
        const QString name = "nv-test-" + QUuid::createUuid().toString(QUuid::Id128);
        nv::SingleInstance running(name);
        QVERIFY(running.listen());
        QSignalSpy spy(&running, &nv::SingleInstance::linkReceived);
        QLocalSocket s;
        s.connectToServer(name);
        QVERIFY(s.waitForConnected(1000));
        // The write is 100 bytes over the limit and has no line end, so a complete link never
        // arrives.
        s.write(QByteArray(nv::SingleInstance::kMaxLinkBytes + 100, 'a')); // no newline
        QVERIFY(s.waitForBytesWritten(1000));
        // Three hundred milliseconds pass with no signal, so the oversized input was never
        // delivered as a link.
        QVERIFY(!spy.wait(300));
    }
};

QTEST_GUILESS_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
