#pragma once

#include "nv/backend/error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace nv::backend {

class AuthClient;
class RealtimeClient;
class RealtimeChannel;

// --- pure change application (unit-tested without a network) ---------------------------

// Change payloads may carry numbers, booleans and JSON as text; `columns` ([{name, type}])
// says what each column really is.
QJsonValue convertCell(const QString& type, const QJsonValue& value);
QJsonObject convertRecord(const QJsonArray& columns, const QJsonObject& record);

// Orders rows like the database does for `column asc|desc` (nulls last when ascending,
// first when descending), ties broken by the primary key ascending.
int compareJson(const QJsonValue& a, const QJsonValue& b);

enum class ChangeType { Insert, Update, Delete };

struct StreamSpec {
    QStringList primaryKey{QStringLiteral("id")};
    QString orderColumn; // empty: by primary key
    bool ascending = true;
    QString filterColumn; // empty: whole table
    QVariant filterValue;
};

// The held row list of a stream: sorted, with an index by primary key, so that one change
// costs a binary search and one list insert or removal.
class RowSet {
public:
    explicit RowSet(StreamSpec shape = {});

    void reset(QList<QJsonObject> rows); // sorts
    // Applies one change (values already converted). Returns whether the list changed.
    bool apply(ChangeType type, const QJsonObject& record, const QJsonObject& oldRecord);
    // Applies a change payload as the realtime service sends it
    // ({type, columns, record, old_record}).
    bool applyPayload(const QJsonObject& data);

    const QList<QJsonObject>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    const StreamSpec& shape() const { return m_spec; }
    bool matchesFilter(const QJsonObject& row) const;
    bool lessThan(const QJsonObject& a, const QJsonObject& b) const;

private:
    QString keyOf(const QJsonObject& row) const;
    qsizetype lowerBound(const QJsonObject& row) const;
    bool removeKey(const QString& key);

    StreamSpec m_spec;
    QString m_filterText;
    QList<QJsonObject> m_rows;
    QHash<QString, QJsonObject> m_byKey;
};

// --- live stream -----------------------------------------------------------------------

// What changed in a held list since it was last brought up to date: rows inserted or
// updated, and the keys of rows deleted (objects holding at least the primary key).
struct RowChanges {
    QList<QJsonObject> changed;
    QList<QJsonObject> deleted;
};
// Reads what changed, as the caller knows how (a version column and a record of deletions
// are not part of the table interface). `held`: the stream holds a list to apply changes
// to. Answers nothing when the list must be read in full; throws like any request.
using CatchUp = std::function<QCoro::Task<std::optional<RowChanges>>(bool held)>;

// Delivers the complete current row list: first a full read, then every change applied to
// the held list; after every (re)join the list is read in full again so nothing is missed.
class RowStream final : public QObject {
    Q_OBJECT
public:
    enum class Status { Loading, Ready, Failed };
    // Rows per read of the full list. The server's row cap must not be below it (its
    // default, here and on the hosted service, is 1,000).
    static constexpr int kPageRows = 1000;

    ~RowStream() override;
    Status status() const { return m_status; }
    const QList<QJsonObject>& rows() const { return m_set.rows(); }
    const std::optional<BackendError>& lastError() const { return m_error; }
    const StreamSpec& shape() const { return m_set.shape(); }

    void start(); // called by StreamBuilder::listen()
    // Brings the list up to date: by the catch-up when there is one and it answers,
    // otherwise by reading the full list.
    void reload();

Q_SIGNALS:
    void rowsChanged(const QList<QJsonObject>& rows);
    void errorOccurred(const nv::backend::BackendError& error);

private:
    friend class StreamBuilder;
    RowStream(AuthClient* gateway, RealtimeClient* realtime, QUrl tableUrl, QString table, StreamSpec shape);
    QCoro::Task<> load();
    void onChange(const QJsonObject& data);
    void applyChanges(const RowChanges& changes);

    AuthClient* m_gateway;
    QPointer<RealtimeClient> m_realtime;
    QPointer<RealtimeChannel> m_channel;
    QUrl m_tableUrl;
    QString m_table;
    RowSet m_set;
    Status m_status = Status::Loading;
    std::optional<BackendError> m_error;
    bool m_loading = false;
    bool m_dirty = false;
    CatchUp m_catchUp;
    bool m_held = false; // the set holds a complete list (read or seeded)
};

// client.from("expenses").stream({"id"}).eq("workspace_id", id).order("date", false).listen()
class StreamBuilder {
public:
    StreamBuilder(AuthClient* gateway, RealtimeClient* realtime, QUrl tableUrl, QString table,
                  QStringList primaryKey);
    StreamBuilder& eq(const QString& column, const QVariant& value);
    StreamBuilder& order(const QString& column, bool ascending = true);
    // Starts from rows held elsewhere (a local copy) instead of an empty list, and brings
    // them up to date with `catchUp` rather than a full read where it can.
    StreamBuilder& seed(QList<QJsonObject> rows, bool held, CatchUp catchUp);
    const StreamSpec& shape() const { return m_spec; }
    // Starts the stream; the caller owns the object (give it a parent or a smart pointer).
    RowStream* listen(QObject* parent = nullptr) const;

private:
    AuthClient* m_gateway;
    RealtimeClient* m_realtime;
    QUrl m_tableUrl;
    QString m_table;
    StreamSpec m_spec;
    QList<QJsonObject> m_seed;
    bool m_seeded = false;
    CatchUp m_catchUp;
};

} // namespace nv::backend

Q_DECLARE_METATYPE(nv::backend::BackendError)
