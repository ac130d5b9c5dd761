#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;

namespace nv::store {

// How far a stored list is brought up to date.
struct ListState {
    // The server time from which the next catch-up reads changes (the backend's own
    // timestamp text); empty: the list can only be read in full.
    QString checkpoint;
    // The rights the rows were read under; other rights make the next read a full one,
    // because rows that became unreadable leave no trace in a read of changes.
    QString access;
    // When the list last matched the server (UTC).
    QDateTime syncedAt;

    bool operator==(const ListState&) const = default;
};

struct StoredList {
    QList<QJsonObject> rows; // in the order they were saved; changed rows where they were
    ListState state;
};

// The signed-in account's copy of what the program reads, kept between runs: one SQLite
// file per account and backend, readable by its owner only. A list is identified by its
// table and its scope (the studio, or the account for the account's own lists); each row
// by its "id", with the row's server version ("updated_at") beside it.
//
// The store is a copy: everything in it can be read from the server again. A file that is
// corrupt, unreadable or from a newer program is therefore set aside (renamed, logged) and
// replaced by an empty one rather than repaired, and a list is either read whole or not at
// all. Another process holding the file locked makes this run keep its copy in memory.
class LocalStore {
public:
    // Bumped when the file's layout changes: an older file is rebuilt from the server, a
    // newer one (a newer program) is set aside.
    static constexpr int kSchemaVersion = 1;

    // Opens the store at `path`, creating its folder (owner-only) and file (owner-only).
    // Never fails: when the file cannot be used, the store lives in memory for this run.
    static std::unique_ptr<LocalStore> open(const QString& path);
    // An in-memory store (tests, and the fallback above).
    static std::unique_ptr<LocalStore> inMemory();
    // Deletes a store file and its journal files (signing out).
    static void remove(const QString& path);

    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // The file in use; empty when the store lives in memory.
    const QString& path() const { return path_; }
    // What happened to an unusable file when it was opened (for the log and tests).
    const QString& setAsideNote() const { return setAsideNote_; }

    // The whole list, or nothing when it was never stored or cannot be read completely.
    std::optional<StoredList> list(const QString& table, const QString& scope);
    std::optional<ListState> listState(const QString& table, const QString& scope);
    // Replaces the list's rows.
    bool saveList(const QString& table, const QString& scope, const QList<QJsonObject>& rows,
                  const ListState& state);
    // Writes the changed rows and removes the deleted ones; the rest stay as they are.
    bool applyChanges(const QString& table, const QString& scope, const QList<QJsonObject>& upserts,
                      const QStringList& deletedIds, const ListState& state);
    // Removes every list of a scope (a studio the account no longer belongs to).
    bool removeScope(const QString& scope);
    // The scopes that hold a list of `table`, and of any table.
    QStringList scopes(const QString& table);
    QStringList allScopes();

    std::optional<QString> meta(const QString& key);
    bool setMeta(const QString& key, const QString& value);

private:
    LocalStore(sqlite3* db, QString path);
    bool prepareSchema();
    bool exec(const char* sql);
    bool writeRows(const QString& table, const QString& scope, const QList<QJsonObject>& rows);
    bool writeState(const QString& table, const QString& scope, const ListState& state, qint64 rowCount);
    // After an error that says the file is damaged: continue in memory, file set aside.
    void failed(int code, const char* what);

    sqlite3* db_;
    QString path_;
    QString setAsideNote_;
    int resets_ = 0; // files set aside during this run
};

} // namespace nv::store
