#pragma once

#include "core/state/async_value.h"
#include "core/state/value.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace nv::backend {
class RowStream;
class SupabaseClient;
struct RowChanges;
} // namespace nv::backend

namespace nv::store {
class LocalStore;
}

namespace nv {

class AccountStore;

using ClientValue = state::Readable<std::shared_ptr<backend::SupabaseClient>>;

// The change stream of one record table for the current studio. It follows the studio's
// id (not the studio record), so renaming the studio or saving its figures never
// restarts it; another studio, signing out or a new backend client does.
//
// With the account's store (useStore), a studio's rows come from the store at once, the
// stream then reads only what changed since the store's checkpoint (rows whose version
// is newer, and the studio's record of deletions), and every answer is written back.
class StudioRowStream : public QObject {
    Q_OBJECT
public:
    struct Shape {
        QString table;
        QString orderColumn;
        bool ascending = true;
    };

    // `client` and `workspaceId` (empty: no current studio) must outlive this object.
    StudioRowStream(Shape shape, ClientValue& client, state::Readable<QString>& workspaceId,
                    QObject* parent = nullptr);
    ~StudioRowStream() override;

    const Shape& shape() const { return shape_; }
    // The studio of the open stream; empty when none is open.
    const QString& workspaceId() const { return openFor_; }
    // Brings the row set up to date (after an update or delete); the held list stays
    // until the new one arrives.
    void reload();

    // Keeps the studio's rows in the account's store (which must outlive this object).
    void useStore(AccountStore* account);
    // The rows shown came from the store and the server has not answered since.
    bool showsStoredRows() const { return fromStore_; }
    // Writes what is held now to the store (otherwise written shortly after each change).
    void flush();

signals:
    // The complete current row set, in the stream's order.
    void rowsChanged(const QList<QJsonObject>& rows);
    void failed(const QString& message);
    // A stream was opened for another studio (or closed: `workspaceId` empty).
    void restarted(const QString& workspaceId);

private:
    void restart();
    void onRows(const QList<QJsonObject>& rows);
    QCoro::Task<std::optional<backend::RowChanges>> catchUp(bool held);

    Shape shape_;
    ClientValue& client_;
    state::Readable<QString>& workspaceId_;
    std::weak_ptr<backend::SupabaseClient> openClient_;
    std::weak_ptr<store::LocalStore> openStore_;
    quint64 generation_ = 0; // streams opened so far; a catch-up of an earlier one is dropped
    QString openFor_;
    QPointer<backend::RowStream> stream_;
    bool delivered_ = false; // the open stream has delivered rows
    bool fromStore_ = false;

    // The store's side: what it holds of the open studio's list (by id), the checkpoint a
    // running catch-up will reach, and the one the held rows have reached.
    struct Checkpoint {
        QString at;
        QString access;
    };
    AccountStore* account_ = nullptr;
    QHash<QString, QJsonObject> stored_;
    bool storedList_ = false;
    std::optional<Checkpoint> pending_;
    std::optional<Checkpoint> reached_;
    bool flushQueued_ = false;
};

// The typed live list of a studio's records: the stream's rows turned into records. A
// row that did not change since the last event keeps its record (no second parse), so
// one change to a long list costs one conversion plus a pass over the list.
template <typename Model>
class StudioRecordList {
public:
    using Convert = std::function<Model(const QJsonObject&)>;
    struct Options {
        // Without a current studio: an empty list (true) or loading (false).
        bool emptyWithoutStudio = false;
        // Drop a record whose non-empty id already occurred earlier in the same event.
        bool dropDuplicateIds = false;
    };

    StudioRecordList(StudioRowStream::Shape shape, ClientValue& client, state::Readable<QString>& workspaceId,
                     Convert convert, Options options)
        : stream(std::move(shape), client, workspaceId), convert_(std::move(convert)), options_(options) {
        QObject::connect(&stream, &StudioRowStream::rowsChanged, &stream,
                         [this](const QList<QJsonObject>& rows) { onRows(rows); });
        QObject::connect(&stream, &StudioRowStream::failed, &stream, [this](const QString& message) {
            list.set(state::AsyncValue<QList<Model>>::error(message));
        });
        QObject::connect(&stream, &StudioRowStream::restarted, &stream,
                         [this](const QString& id) { onRestart(id); });
        onRestart(stream.workspaceId());
    }

    StudioRowStream stream;
    state::Value<state::AsyncValue<QList<Model>>> list;

    // Reads the full row set again; the list keeps its data meanwhile.
    void reload() { stream.reload(); }

private:
    void onRestart(const QString& id) {
        cache_.clear();
        if (id.isEmpty() && options_.emptyWithoutStudio) list.set(state::AsyncValue<QList<Model>>::data({}));
        else list.set(state::AsyncValue<QList<Model>>::loading());
    }

    void onRows(const QList<QJsonObject>& rows) {
        // The cache is updated in place: a row seen before with the same content keeps
        // its record; entries of rows that left the list are dropped afterwards.
        ++generation_;
        QList<Model> out;
        out.reserve(rows.size());
        QSet<QString> seen;
        qsizetype visited = 0;
        try {
            for (const QJsonObject& row : rows) {
                const QJsonValue idValue = row.value(QLatin1String("id"));
                const QString id = idValue.isString() ? idValue.toString() : QString();
                if (options_.dropDuplicateIds && !id.isEmpty()) {
                    if (seen.contains(id)) continue;
                    seen.insert(id);
                }
                if (id.isEmpty()) {
                    out.append(convert_(row));
                    continue;
                }
                auto it = cache_.find(id);
                if (it == cache_.end()) {
                    it = cache_.insert(id, Entry{row, convert_(row), generation_});
                } else if (it->generation != generation_) {
                    if (!(it->row == row)) {
                        it->model = convert_(row);
                        it->row = row;
                    }
                    it->generation = generation_;
                }
                ++visited;
                out.append(it->model);
            }
        } catch (const std::exception& e) {
            cache_.clear();
            list.set(state::AsyncValue<QList<Model>>::error(QString::fromUtf8(e.what())));
            return;
        }
        if (cache_.size() > visited)
            for (auto it = cache_.begin(); it != cache_.end();)
                it = it->generation == generation_ ? std::next(it) : cache_.erase(it);
        list.set(state::AsyncValue<QList<Model>>::data(std::move(out)));
    }

    struct Entry {
        QJsonObject row;
        Model model;
        quint64 generation = 0;
    };
    Convert convert_;
    Options options_;
    QHash<QString, Entry> cache_;
    quint64 generation_ = 0;
};

// The project id -> name table attached to other records.
using ProjectNames = QHash<QString, QString>;

// Attaches names: each record whose project id is in the table gets that name; others
// pass unchanged. Loading and errors pass through.
template <typename Model, typename IdOf, typename WithName>
state::AsyncValue<QList<Model>> withProjectNames(const state::AsyncValue<QList<Model>>& records,
                                                 const ProjectNames& names, IdOf idOf, WithName withName) {
    return records.map([&](const QList<Model>& list) {
        if (names.isEmpty()) return list;
        QList<Model> out;
        out.reserve(list.size());
        for (const Model& m : list) {
            const std::optional<QString> pid = idOf(m);
            const auto it = pid ? names.constFind(*pid) : names.constEnd();
            out.append(it != names.constEnd() ? withName(m, *it) : m);
        }
        return out;
    });
}

} // namespace nv
