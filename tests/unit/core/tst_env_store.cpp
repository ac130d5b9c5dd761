/*
 * Covers the dotenv parser and EnvStore loading. parseDotEnv is checked directly on one text that
 * mixes every syntax rule. EnvStore::load reads a file under a timeout and reports Loaded, Failed
 * or TimedOut, with an error text whose prefix names the failure. Only a Loaded outcome lets get()
 * answer; otherwise it throws NotInitializedError. The await helper blocks on each coroutine, so
 * the checks run in order.
 */
#include "core/config/env_store.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using nv::config::EnvStore;
using nv::config::NotInitializedError;
using Kind = EnvStore::LoadOutcome::Kind;
using namespace std::chrono_literals;

namespace {
template <typename T>
T await(QCoro::Task<T> task) {
    // waitFor runs an event loop until the task finishes, so the load's timeout can fire while the
    // test waits.
    return QCoro::waitFor(std::move(task));
}
} // namespace

class TstEnvStore : public QObject {
    Q_OBJECT
private slots:
    void parses_syntax() {
        const QByteArray text = "# comment\n"
                                "SUPABASE_URL=https://x.example.co\n"
                                "  SPACED =  value with spaces  \n"
                                "export EXPORTED=1\n"
                                "DOUBLE=\"a \\\"quoted\\\" # not comment\\nline\"\n"
                                "SINGLE='literal \\n # kept'\n"
                                "INLINE=abc # trailing comment\n"
                                "HASH=abc#def\n"
                                "EMPTY=\n"
                                "URL_WITH_EQ=https://a?b=c\n"
                                "not an assignment\n"
                                "=novalue\n"
                                "1BAD=key\n"
                                "CRLF=yes\r\n";
        const auto v = nv::config::parseDotEnv(text);
        QCOMPARE(v.value("SUPABASE_URL"), QString("https://x.example.co"));
        QCOMPARE(v.value("SPACED"), QString("value with spaces"));
        QCOMPARE(v.value("EXPORTED"), QString("1"));
        // Inside double quotes, backslash escapes are decoded and # does not start a comment.
        QCOMPARE(v.value("DOUBLE"), QString("a \"quoted\" # not comment\nline"));
        // Single quotes keep the text literally: the backslash and the n stay two characters.
        QCOMPARE(v.value("SINGLE"), QString("literal \\n # kept"));
        // An unquoted value ends at a # preceded by a space, while HASH keeps abc#def because its
        // # directly follows a letter.
        QCOMPARE(v.value("INLINE"), QString("abc"));
        QCOMPARE(v.value("HASH"), QString("abc#def"));
        QVERIFY(v.contains("EMPTY"));
        QCOMPARE(v.value("EMPTY"), QString());
        QCOMPARE(v.value("URL_WITH_EQ"), QString("https://a?b=c"));
        QCOMPARE(v.value("CRLF"), QString("yes"));
        QVERIFY(!v.contains("1BAD"));
        // Ten keys remain; the comment, the line without =, the empty key and 1BAD, whose name
        // starts with a digit, are all dropped.
        QCOMPARE(v.size(), 10);
    }

    void failing_loads_leave_store_uninitialised_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("errorPrefix");
        QTest::newRow("missing file") << QByteArray() << false << "FileNotFoundError: ";
        QTest::newRow("empty file") << QByteArray() << true << "EmptyEnvFileError: ";
        QTest::newRow("whitespace only") << QByteArray(" \n\n") << true << "EmptyEnvFileError: ";
    }
    void failing_loads_leave_store_uninitialised() {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        QFETCH(QString, errorPrefix);
        QTemporaryDir dir;
        const QString path = dir.filePath(".env");
        if (create) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        EnvStore store;
        // Seeding a value first shows that a failed load clears earlier values instead of keeping
        // them.
        store.setForTesting({{"SUPABASE_URL", "stale"}}); // a previous load is forgotten
        const auto outcome = await(store.load(path, 5s));
        QCOMPARE(outcome.kind, Kind::Failed);
        QVERIFY2(outcome.error.startsWith(errorPrefix), qPrintable(outcome.error));
        QVERIFY(!store.isInitialized());
        QVERIFY_THROWS_EXCEPTION(NotInitializedError, store.get("SUPABASE_URL"));
    }

    void unreadable_file_fails() {
        // A folder named ".env" exists but cannot be read as a file (also as root).
        QTemporaryDir dir;
        const QString path = dir.filePath(".env");
        QVERIFY(QDir(dir.path()).mkdir(".env"));
        EnvStore store;
        const auto outcome = await(store.load(path, 5s));
        QCOMPARE(outcome.kind, Kind::Failed);
        // The prefix differs from the missing-file case because the path does exist.
        QVERIFY(outcome.error.startsWith("FileReadError: "));
    }

    void slow_load_times_out() {
        EnvStore store;
        auto slow = [](const QString&) {
            // The reader sleeps 400 ms against a 50 ms timeout, so load returns TimedOut first.
            QThread::msleep(400);
            return QByteArray("SUPABASE_URL=late\n");
        };
        const auto outcome = await(store.load("ignored", 50ms, slow));
        QCOMPARE(outcome.kind, Kind::TimedOut);
        QVERIFY(!store.isInitialized());
        QVERIFY_THROWS_EXCEPTION(NotInitializedError, store.get("SUPABASE_URL"));
        // The late result must not initialise the store behind the caller's back.
        QTest::qWait(500);
        // The 500 ms wait outlasts the 400 ms reader, so its result has arrived and been ignored.
        QVERIFY(!store.isInitialized());
    }

    void loaded_file_reads_keys_and_absent_keys() {
        QTemporaryDir dir;
        const QString path = dir.filePath(".env");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# only SMTP here\nSMTP_HOST=mail.example.com\nSMTP_PASS=\n");
        f.close();
        EnvStore store;
        const auto outcome = await(store.load(path, 5s));
        QCOMPARE(outcome.kind, Kind::Loaded);
        QVERIFY(store.isInitialized());
        QCOMPARE(store.get("SMTP_HOST"), std::optional<QString>("mail.example.com"));
        // Once the store is loaded, a key absent from the file gives nullopt rather than an
        // exception.
        QCOMPARE(store.get("SUPABASE_URL"), std::nullopt);
        QCOMPARE(store.getOr("SUPABASE_URL", "default"), QString("default"));
        QCOMPARE(store.getOr("SMTP_PASS", "fallback"), QString("fallback")); // empty counts as absent
    }
};

QTEST_GUILESS_MAIN(TstEnvStore)
#include "tst_env_store.moc"
