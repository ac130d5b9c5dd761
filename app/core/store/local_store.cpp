/*
 * Keeps a local copy of server rows in SQLite. Each (list, scope) pair has one header in lists,
 * holding its checkpoint, access, sync time and expected row count. Its rows are stored as compact
 * JSON bodies in rows, ordered by ord. open() sets unusable files aside and falls back to an
 * in-memory database. A read or write that meets a damage code calls failed(), which swaps in a
 * fresh file and increments resets_. The transaction methods compare resets_ before and after, to
 * notice that their file was replaced mid-way.
 */
#include "core/store/local_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sqlite3.h>

namespace nv::store {

namespace {

// With this busy timeout, a step waits up to two seconds on another connection's lock before
// answering SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;

// The tables are keyed by their primary keys, with no rowid. row_count is the number of rows the
// header expects, which list() checks against the rows it reads.
const char* const kSchema = R"sql(
create table if not exists lists(
  list text not null, scope text not null,
  checkpoint text not null default '', access text not null default '',
  synced_at text not null default '', row_count integer not null default 0,
  primary key(list, scope)) without rowid;
create table if not exists rows(
  list text not null, scope text not null, id text not null,
  version text not null default '', ord integer not null default 0, body blob not null,
  primary key(list, scope, id)) without rowid;
create table if not exists meta(key text primary key, value text not null) without rowid;
)sql";

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    // A failed prepare leaves rc_ as the error code and stmt_ null. sqlite3_finalize accepts null,
    // so the destructor still works.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK && stmt_; }
    int code() const { return rc_; }
    void bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this call
        // returns.
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray& blob) {
        sqlite3_bind_blob(stmt_, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 n) { sqlite3_bind_int64(stmt_, i, n); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return rc_ = sqlite3_step(stmt_); }
    // clear_bindings sets every parameter back to NULL, so each reuse must bind all of them again.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    QString text(int col) const {
        // A NULL column yields a null pointer and zero bytes, which give an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col)),
                                 sqlite3_column_bytes(stmt_, col));
    }
    QByteArray blob(int col) const {
        // Deep copy: the column's memory is reused by the next step.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, col)),
                          sqlite3_column_bytes(stmt_, col));
    }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Codes that say the file itself cannot be used (as opposed to a busy or full disk).
bool damaged(int code) {
    // Extended codes keep the primary code in the low byte; for example, SQLITE_CORRUPT_VTAB masks
    // to SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

QString rowId(const QJsonObject& row) {
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isString()) return id.toString();
    // Numeric ids are written with 17 significant digits, so distinct doubles give distinct texts;
    // 42 becomes "42".
    if (id.isDouble()) return QString::number(id.toDouble(), 'g', 17);
    // Any other id gives an empty string, and writeRows then keys the row by its position.
    return {};
}

QString dateText(const QDateTime& t) {
    // An invalid time is stored as an empty string, the column default, which reads back as an
    // invalid QDateTime.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

sqlite3* openFile(const QString& path, int* code) {
    sqlite3* db = nullptr;
    *code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (*code != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed here.
        // sqlite3_close accepts null.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// Creates the folder and an empty file readable by the owner only, before SQLite writes
// anything; its journal files take the same permissions.
bool prepareFile(const QString& path) {
    const QFileInfo info(path);
    QDir dir = info.dir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) return false;
    // The result of restricting the folder is ignored; only the file's permission change decides
    // the return value.
    QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!info.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
    }
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString setAside(const QString& path, const QString& why) {
    // A millisecond timestamp keeps each set-aside copy apart. A leftover with that exact name,
    // and its journal files, is removed first.
    const QString aside = path + QStringLiteral(".set-aside-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    LocalStore::remove(aside);
    const bool moved = QFile::rename(path, aside);
    // The journal files are deleted rather than moved, so the set-aside copy holds only the main
    // file.
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    const QString note = moved ? QStringLiteral("%1: set aside as %2").arg(why, QFileInfo(aside).fileName())
                               : QStringLiteral("%1: could not be set aside, removed").arg(why);
    // When the rename fails, the file is deleted so the next open starts empty.
    if (!moved) QFile::remove(path);
    qWarning().noquote() << "[LocalStore]" << note;
    return note;
}

} // namespace

LocalStore::LocalStore(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

// close_v2 delays the real close until every statement still open has been finalised.
LocalStore::~LocalStore() { sqlite3_close_v2(db_); }

std::unique_ptr<LocalStore> LocalStore::inMemory() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // An empty path marks the store as in memory: prepareSchema() and failed() test
    // path_.isEmpty().
    std::unique_ptr<LocalStore> store(new LocalStore(db, QString()));
    store->prepareSchema();
    return store;
}

void LocalStore::remove(const QString& path) {
    if (path.isEmpty()) return;
    QFile::remove(path);
    // The rollback journal is removed too, besides the WAL files.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

std::unique_ptr<LocalStore> LocalStore::open(const QString& path) {
    QString note;
    // At most two attempts. After a set-aside or removal, the second attempt starts on a fresh
    // file; a second failure falls through to memory.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An unwritable folder ends the loop at once, since setting a file aside would not help.
        if (!prepareFile(path)) {
            qWarning().noquote()
                << "[LocalStore] the store's folder cannot be written; keeping the copy in memory";
            break;
        }
        int code = SQLITE_OK;
        sqlite3* db = openFile(path, &code);
        if (!db) {
            // The note is kept so that whichever store is finally returned reports what was set
            // aside.
            note = setAside(
                path, QStringLiteral("unreadable store (%1)").arg(QString::fromUtf8(sqlite3_errstr(code))));
            continue;
        }
        std::unique_ptr<LocalStore> store(new LocalStore(db, path));
        // The first read tells a file that is not a database, or is damaged at its start.
        int rc = SQLITE_ERROR;
        qint64 fileVersion = 0;
        {
            // A newly created file reads user_version 0, so an empty file from prepareFile goes on
            // to prepareSchema.
            Statement version(db, "pragma user_version");
            rc = version.ok() ? version.step() : version.code();
            if (rc == SQLITE_ROW) fileVersion = version.integer(0);
        } // finished before the schema is prepared: an open read blocks the journal change
        // Busy or locked means another process holds the file, not that it is damaged. The file is
        // kept, and leaving the loop closes this connection.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            qWarning().noquote()
                << "[LocalStore] the store is locked by another process; keeping the copy in memory";
            break;
        }
        // Any other failure of this first read, such as SQLITE_NOTADB, treats the file as damaged.
        if (rc != SQLITE_ROW) {
            store.reset();
            note = setAside(path,
                            QStringLiteral("damaged store (%1)").arg(QString::fromUtf8(sqlite3_errstr(rc))));
            continue;
        }
        // A newer layout is set aside rather than deleted, so its content is not lost.
        if (fileVersion > kSchemaVersion) {
            store.reset();
            note = setAside(path, QStringLiteral("store of a newer program (version %1)").arg(fileVersion));
            continue;
        }
        // Version 0 skips this branch. An older stamped version is deleted without a note and
        // recreated on the next attempt.
        if (fileVersion != 0 && fileVersion < kSchemaVersion) {
            // An older layout holds nothing the server cannot give again.
            store.reset();
            remove(path);
            continue;
        }
        // prepareSchema only creates missing tables and stamps kSchemaVersion, so it is harmless
        // on a file that already has the current layout.
        if (!store->prepareSchema()) {
            store.reset();
            note = setAside(path, QStringLiteral("store that cannot be written"));
            continue;
        }
        store->setAsideNote_ = note;
        return store;
    }
    // Reached after two failed attempts or a break; the note still tells what, if anything, was
    // set aside.
    auto memory = inMemory();
    memory->setAsideNote_ = note;
    return memory;
}

bool LocalStore::exec(const char* sql) {
    char* error = nullptr;
    // sqlite3_exec runs each statement in sql in turn and stops at the first error.
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        qWarning().noquote() << "[LocalStore]" << (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        // Only damage codes reach failed(); a busy database or a full disk just returns false.
        if (damaged(rc)) failed(rc, "write");
    }
    return rc == SQLITE_OK;
}

bool LocalStore::prepareSchema() {
    // WAL lets a second process read while this one writes; NORMAL sync is safe with WAL
    // (a power cut may lose the last write, never corrupt the file), and the store is a copy.
    if (!path_.isEmpty() && !exec("pragma journal_mode=wal; pragma synchronous=normal;")) return false;
    if (!exec(kSchema)) return false;
    // The version is stamped last, so a file whose tables could not be created keeps its old
    // version.
    const QByteArray v = "pragma user_version=" + QByteArray::number(kSchemaVersion);
    return exec(v.constData());
}

void LocalStore::failed(int code, const char* what) {
    // In memory, or for a code that is not damage, nothing changes, and the caller only sees its
    // own false or empty answer.
    if (path_.isEmpty() || !damaged(code)) return;
    // resets_ counts replacements; the transaction methods compare it to learn that their file was
    // swapped under them.
    ++resets_;
    // close_v2: statements still open on the old file are finalised by their owners.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    setAsideNote_ =
        setAside(path_, QStringLiteral("store damaged during %1 (%2)")
                            .arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errstr(code))));
    int rc = SQLITE_OK;
    // A fresh empty file takes the place of the one set aside.
    if (prepareFile(path_)) db_ = openFile(path_, &rc);
    if (db_ && prepareSchema()) return;
    sqlite3_close_v2(db_);
    // When the fresh file cannot be opened or prepared, the store uses memory for the rest of the
    // run. Clearing path_ stops further resets.
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    path_.clear();
    prepareSchema();
}

std::optional<ListState> LocalStore::listState(const QString& table, const QString& scope) {
    Statement q(db_, "select checkpoint, access, synced_at from lists where list = ?1 and scope = ?2");
    // A statement that fails to prepare answers no state, without calling failed().
    if (!q.ok()) return std::nullopt;
    q.bind(1, table);
    q.bind(2, scope);
    const int rc = q.step();
    if (rc != SQLITE_ROW) {
        // SQLITE_DONE only means this list has no header; other codes count as failures.
        if (rc != SQLITE_DONE) failed(rc, "read");
        return std::nullopt;
    }
    // A stored empty synced_at gives an invalid QDateTime.
    return ListState{q.text(0), q.text(1), QDateTime::fromString(q.text(2), Qt::ISODateWithMs)};
}

std::optional<StoredList> LocalStore::list(const QString& table, const QString& scope) {
    Statement head(
        db_, "select checkpoint, access, synced_at, row_count from lists where list = ?1 and scope = ?2");
    if (!head.ok()) return std::nullopt;
    head.bind(1, table);
    head.bind(2, scope);
    int rc = head.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) failed(rc, "read");
        return std::nullopt;
    }
    StoredList out;
    out.state = ListState{head.text(0), head.text(1), QDateTime::fromString(head.text(2), Qt::ISODateWithMs)};
    const qint64 expected = head.integer(3);

    // Rows come back in saved order. Ties in ord are broken by id; applyChanges can create them,
    // since each writeRows call numbers its rows from 1.
    Statement q(db_, "select body from rows where list = ?1 and scope = ?2 order by ord, id");
    if (!q.ok()) return std::nullopt;
    q.bind(1, table);
    q.bind(2, scope);
    // reserve uses the header's expected count.
    out.rows.reserve(expected);
    while ((rc = q.step()) == SQLITE_ROW) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(q.blob(0), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning().noquote() << "[LocalStore] an unreadable row in" << table;
            // A body that is not a JSON object counts as damage, so the file is set aside and the
            // list reads as absent.
            failed(SQLITE_CORRUPT, "read");
            return std::nullopt;
        }
        out.rows.append(doc.object());
    }
    if (rc != SQLITE_DONE) {
        failed(rc, "read");
        return std::nullopt;
    }
    // A list that lost rows (a damaged file that still opens) is not shown as complete.
    if (out.rows.size() != expected) {
        qWarning().noquote() << "[LocalStore]" << table << "holds" << out.rows.size() << "of" << expected
                             << "rows";
        // For example, 9 rows read against a header count of 10 drops the whole list and sets the
        // file aside.
        failed(SQLITE_CORRUPT, "read");
        return std::nullopt;
    }
    return out;
}

bool LocalStore::writeRows(const QString& table, const QString& scope, const QList<QJsonObject>& rows) {
    Statement put(db_, "insert into rows(list, scope, id, version, ord, body) values(?1, ?2, ?3, ?4, ?5, ?6) "
                       "on conflict(list, scope, id) do update set version = excluded.version, "
                       "ord = excluded.ord, body = excluded.body");
    if (!put.ok()) return false;
    // Positions start at 1 for the first row of this call.
    qint64 position = 0;
    for (const QJsonObject& row : rows) {
        ++position;
        // A row without an id of its own (an answer of a procedure) is kept by its place.
        QString id = rowId(row);
        // Example: the third row without an id is stored as "#3", so the third id-less row of a
        // later write to the same list replaces it.
        if (id.isEmpty()) id = QStringLiteral("#%1").arg(position);
        put.bind(1, table);
        put.bind(2, scope);
        put.bind(3, id);
        // A missing or non-string updated_at stores an empty version.
        put.bind(4, row.value(QLatin1String("updated_at")).toString());
        put.bind(5, position);
        put.bind(6, QJsonDocument(row).toJson(QJsonDocument::Compact));
        const int rc = put.step();
        // The statement is reset before rc is checked, so it can be reused for the next row.
        put.reset();
        if (rc != SQLITE_DONE) {
            failed(rc, "write");
            return false;
        }
    }
    return true;
}

bool LocalStore::writeState(const QString& table, const QString& scope, const ListState& state,
                            qint64 rowCount) {
    Statement q(
        db_,
        "insert into lists(list, scope, checkpoint, access, synced_at, row_count) "
        "values(?1, ?2, ?3, ?4, ?5, "
        "  case when ?6 >= 0 then ?6 else (select count(*) from rows where list = ?1 and scope = ?2) end) "
        "on conflict(list, scope) do update set checkpoint = excluded.checkpoint, "
        "access = excluded.access, synced_at = excluded.synced_at, row_count = excluded.row_count");
    if (!q.ok()) return false;
    q.bind(1, table);
    q.bind(2, scope);
    q.bind(3, state.checkpoint);
    q.bind(4, state.access);
    q.bind(5, dateText(state.syncedAt));
    q.bind(6, rowCount);
    const int rc = q.step();
    if (rc != SQLITE_DONE) failed(rc, "write");
    return rc == SQLITE_DONE;
}

bool LocalStore::saveList(const QString& table, const QString& scope, const QList<QJsonObject>& rows,
                          const ListState& state) {
    // A snapshot of resets_. If a step inside damages the file, failed() swaps the connection and
    // this transaction no longer exists.
    const int generation = resets_;
    // begin immediate takes the write lock now, so a busy file fails here instead of part-way
    // through.
    if (!exec("begin immediate")) return false;
    Statement clear(db_, "delete from rows where list = ?1 and scope = ?2");
    clear.bind(1, table);
    clear.bind(2, scope);
    // The list's rows are deleted, then rewritten. && stops at the first step that fails.
    const bool ok = clear.ok() && clear.step() == SQLITE_DONE && writeRows(table, scope, rows) &&
                    writeState(table, scope, state, -1);
    // Neither commit nor rollback is sent to the replacement connection, which has no open
    // transaction.
    if (resets_ != generation) return false; // the file was set aside mid-way
    // On failure the rollback's own result is ignored and false is returned.
    return ok ? exec("commit") : (exec("rollback"), false);
}

bool LocalStore::applyChanges(const QString& table, const QString& scope, const QList<QJsonObject>& upserts,
                              const QStringList& deletedIds, const ListState& state) {
    const int generation = resets_;
    if (!exec("begin immediate")) return false;
    bool ok = true;
    if (!deletedIds.isEmpty()) {
        Statement del(db_, "delete from rows where list = ?1 and scope = ?2 and id = ?3");
        // A failed prepare skips the loop, and the whole change rolls back.
        ok = del.ok();
        for (const QString& id : deletedIds) {
            if (!ok) break;
            del.bind(1, table);
            del.bind(2, scope);
            del.bind(3, id);
            ok = del.step() == SQLITE_DONE;
            del.reset();
        }
    }
    // Deletions run before upserts, so an id in both lists ends up present.
    ok = ok && writeRows(table, scope, upserts) && writeState(table, scope, state, -1);
    if (resets_ != generation) return false;
    return ok ? exec("commit") : (exec("rollback"), false);
}

bool LocalStore::removeScope(const QString& scope) {
    const int generation = resets_;
    if (!exec("begin immediate")) return false;
    Statement rows(db_, "delete from rows where scope = ?1");
    Statement lists(db_, "delete from lists where scope = ?1");
    rows.bind(1, scope);
    lists.bind(1, scope);
    // Both deletes must succeed; otherwise both are rolled back together.
    const bool ok = rows.ok() && lists.ok() && rows.step() == SQLITE_DONE && lists.step() == SQLITE_DONE;
    if (resets_ != generation) return false;
    return ok ? exec("commit") : (exec("rollback"), false);
}

QStringList LocalStore::allScopes() {
    QStringList out;
    // Scopes come from list headers, so a scope with rows but no header is not returned. A step
    // error ends the loop with what was read so far.
    Statement q(db_, "select distinct scope from lists");
    if (!q.ok()) return out;
    while (q.step() == SQLITE_ROW) out.append(q.text(0));
    return out;
}

QStringList LocalStore::scopes(const QString& table) {
    QStringList out;
    // A step error ends the loop without calling failed().
    Statement q(db_, "select scope from lists where list = ?1");
    if (!q.ok()) return out;
    q.bind(1, table);
    while (q.step() == SQLITE_ROW) out.append(q.text(0));
    return out;
}

std::optional<QString> LocalStore::meta(const QString& key) {
    Statement q(db_, "select value from meta where key = ?1");
    if (!q.ok()) return std::nullopt;
    q.bind(1, key);
    const int rc = q.step();
    // A missing key and a read error both give no value; only the error reaches failed().
    if (rc == SQLITE_ROW) return q.text(0);
    if (rc != SQLITE_DONE) failed(rc, "read");
    return std::nullopt;
}

bool LocalStore::setMeta(const QString& key, const QString& value) {
    // An existing key has its value replaced.
    Statement q(
        db_,
        "insert into meta(key, value) values(?1, ?2) on conflict(key) do update set value = excluded.value");
    if (!q.ok()) return false;
    q.bind(1, key);
    q.bind(2, value);
    const int rc = q.step();
    if (rc != SQLITE_DONE) failed(rc, "write");
    return rc == SQLITE_DONE;
}

} // namespace nv::store
