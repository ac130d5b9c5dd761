/*
 * Exercises LocalStore, an SQLite-backed cache of JSON row lists keyed by list name and scope.
 * Each list is saved with a ListState checkpoint, and the store also holds string meta values. The
 * helpers build rows and states, sort rows by id for comparison, and count set-aside files. The
 * tests cover reopening, file and folder permissions, applying upserts and deletions on a saved
 * list, removing a scope, recovering from unusable files, two handles on one file, and deleting
 * the files.
 */
#include "core/store/local_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using nv::store::ListState;
using nv::store::LocalStore;

namespace {

// Equal arguments give equal rows, so expected lists are built with the same helper; the
// description holds non-ASCII letters and an ampersand to show such text survives storage.
QJsonObject row(const QString& id, double amount,
                const QString& version = QStringLiteral("2026-12-01T10:00:00+00:00")) {
    return {{"id", id},
            {"amount", amount},
            {"description", QStringLiteral("Çay & simit")},
            {"updated_at", version}};
}

ListState stateAt(const QString& checkpoint) {
    // Only the checkpoint varies; owner and time stay fixed, so equality of two states depends on
    // the checkpoint alone.
    return {checkpoint, QStringLiteral("owner"), QDateTime(QDate(2026, 12, 18), QTime(14, 5), Qt::UTC)};
}

QList<QJsonObject> sortedById(QList<QJsonObject> rows) {
    // Sorting by id gives a fixed order to compare against, since the store's read order is not
    // part of the check.
    std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("id").toString() < b.value("id").toString();
    });
    return rows;
}

QStringList asideFiles(const QString& dir) {
    // Set-aside copies carry .set-aside- in their name, so counting them shows whether an unusable
    // file was moved away.
    return QDir(dir).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TstLocalStore : public QObject {
    Q_OBJECT
private slots:
    void listsSurviveReopening() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("account/store.sqlite3"));
        {
            auto store = LocalStore::open(path);
            QCOMPARE(store->path(), path);
            QVERIFY(store->saveList("expenses", "s1", {row("a", 10.5), row("b", 20)}, stateAt("t1")));
            QVERIFY(store->saveList("expenses", "s2", {row("c", 1)}, stateAt("t1")));
            QVERIFY(store->setMeta("last_studio", "s1"));
        }
        auto store = LocalStore::open(path);
        const auto list = store->list("expenses", "s1");
        QVERIFY(list);
        QCOMPARE(sortedById(list->rows), (QList<QJsonObject>{row("a", 10.5), row("b", 20)}));
        QCOMPARE(list->state, stateAt("t1"));
        QCOMPARE(store->meta("last_studio"), std::optional<QString>("s1"));
        QVERIFY(!store->list("expenses", "s3")); // never stored: nothing, not an empty list
        QVERIFY(!store->list("revenues", "s1"));

        // An empty list that was stored is a list.
        QVERIFY(store->saveList("revenues", "s1", {}, stateAt("t1")));
        QVERIFY(store->list("revenues", "s1"));
        QCOMPARE(store->list("revenues", "s1")->rows.size(), 0);
    }

    void ownerOnly() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("nortavale"));
        const QString path = folder + QStringLiteral("/store.sqlite3");
        auto store = LocalStore::open(path);
        QVERIFY(store->saveList("projects", "s1", {row("a", 1)}, stateAt("t1")));
        const auto ownerRw = QFile::ReadOwner | QFile::WriteOwner;
        // The user bits are masked off because they depend on who runs the test; what remains must
        // be owner read and write only, with no group or other access.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 ownerRw);
        const auto folderPerms =
            QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        // The folder also needs owner execute so that it can be entered.
        QCOMPARE(folderPerms, ownerRw | QFile::ExeOwner);
        QFileInfo wal(path + QStringLiteral("-wal"));
        // The write-ahead log may not exist at this point, so its permissions are checked only
        // when it does.
        if (wal.exists())
            QCOMPARE(wal.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerRw);
    }

    void changesApplyOnTopOfTheList() {
        auto store = LocalStore::inMemory();
        QVERIFY(store->saveList("expenses", "s1", {row("a", 1), row("b", 2), row("c", 3)}, stateAt("t1")));
        // Upserts b with a new version and adds d; deletes c and also gone, which was never
        // stored, without failing.
        QVERIFY(store->applyChanges("expenses", "s1", {row("b", 20, "t2"), row("d", 4, "t2")}, {"c", "gone"},
                                    stateAt("t2")));
        const auto list = store->list("expenses", "s1");
        QVERIFY(list);
        QCOMPARE(sortedById(list->rows),
                 (QList<QJsonObject>{row("a", 1), row("b", 20, "t2"), row("d", 4, "t2")}));
        QCOMPARE(list->state.checkpoint, QStringLiteral("t2"));
        // Saving replaces: rows left out are gone.
        QVERIFY(store->saveList("expenses", "s1", {row("z", 9)}, stateAt("t3")));
        QCOMPARE(store->list("expenses", "s1")->rows, (QList<QJsonObject>{row("z", 9)}));
    }

    void removingAStudioKeepsTheOthers() {
        auto store = LocalStore::inMemory();
        QVERIFY(store->saveList("expenses", "s1", {row("a", 1)}, stateAt("t1")));
        QVERIFY(store->saveList("projects", "s1", {row("p", 1)}, stateAt("t1")));
        QVERIFY(store->saveList("expenses", "s2", {row("b", 1)}, stateAt("t1")));
        // Removing scope s1 drops it under every list name while s2 stays.
        QVERIFY(store->removeScope("s1"));
        QVERIFY(!store->list("expenses", "s1"));
        QVERIFY(!store->list("projects", "s1"));
        QVERIFY(store->list("expenses", "s2"));
        QCOMPARE(store->scopes("expenses"), QStringList{"s2"});
    }

    // Files the program cannot use are set aside and replaced; nothing crashes and no list
    // is taken from them.
    void unusableFilesAreSetAside_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a database") << QByteArray("this is not a store\n");
        // 100 zero bytes: a file of header size with nothing in it.
        QTest::newRow("empty header") << QByteArray(100, '\0');
        QTest::newRow("truncated") << QByteArray("truncate");
        QTest::newRow("newer program") << QByteArray("newer");
    }
    void unusableFilesAreSetAside() {
        QFETCH(QByteArray, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        // truncate and newer need a real store first, with enough rows that halving the file cuts
        // into saved data.
        if (damage == "truncate" || damage == "newer") {
            {
                auto store = LocalStore::open(path);
                QList<QJsonObject> rows;
                for (int i = 0; i < 2000; ++i) rows.append(row(QString::number(i), i));
                QVERIFY(store->saveList("expenses", "s1", rows, stateAt("t1")));
                if (damage == "newer") {
                    // what a newer program's file says of itself
                    sqlite3* db = nullptr;
                    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
                    // A user_version one above kSchemaVersion marks the file as written with a
                    // newer schema.
                    const QByteArray sql =
                        "pragma user_version=" + QByteArray::number(LocalStore::kSchemaVersion + 1);
                    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
                    sqlite3_close(db);
                }
            }
            if (damage == "truncate") {
                // Removing the WAL and shared-memory files first leaves the cut main file as the
                // only copy of the data.
                QFile::remove(path + "-wal");
                QFile::remove(path + "-shm");
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.resize(f.size() / 2));
            }
        } else {
            writeFile(path, damage);
        }

        auto store = LocalStore::open(path);
        // Either set aside at opening, or found damaged at the first read: never a partial list.
        const auto list = store->list("expenses", "s1");
        QVERIFY(!list);
        // Exactly one set-aside file: the unusable file is moved once, not deleted.
        QCOMPARE(asideFiles(dir.path()).size(), 1);
        // setAsideNote is non-empty after a file was set aside.
        QVERIFY(!store->setAsideNote().isEmpty());
        // The new store works and is a file again.
        QCOMPARE(store->path(), path);
        QVERIFY(store->saveList("expenses", "s1", {row("a", 1)}, stateAt("t2")));
        // A fresh open reads the row back, which shows the replacement is on disk at the original
        // path.
        QCOMPARE(LocalStore::open(path)->list("expenses", "s1")->rows.size(), 1);
    }

    // A second program on the same account sees the first one's writes and does not break them.
    void twoProcessesShareTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        auto first = LocalStore::open(path);
        auto second = LocalStore::open(path);
        QCOMPARE(second->path(), path);
        QVERIFY(first->saveList("expenses", "s1", {row("a", 1)}, stateAt("t1")));
        // The second handle's change merges into the list that the first handle saved.
        QVERIFY(second->applyChanges("expenses", "s1", {row("b", 2)}, {}, stateAt("t2")));
        // The first handle reads both rows, so it sees the other handle's write.
        QCOMPARE(first->list("expenses", "s1")->rows.size(), 2);
        // No set-aside file: opening the same file twice must not be taken as damage.
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    void removeDeletesTheFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite3"));
        LocalStore::open(path)->saveList("expenses", "s1", {row("a", 1)}, stateAt("t1"));
        // The folder holds no files afterwards, so the side files such as -wal are removed along
        // with the main file.
        LocalStore::remove(path);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstLocalStore)
#include "tst_local_store.moc"
