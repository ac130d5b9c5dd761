#include "studio_row_stream.h"

#include "core/records/account_store.h"
#include "core/records/row_reader.h"

#include <nv/backend/supabase_client.h>

#include <QTimer>

namespace nv {

namespace {

// Where the backend records deleted rows, and how it tells the time a catch-up starts
// from (see supabase/README.md, "Catching up by changes").
const QString kDeletedRows = QStringLiteral("deleted_rows");
const QString kSyncClock = QStringLiteral("sync_clock");
const QString kVersion = QStringLiteral("updated_at");
constexpr int kFlushDelayMs = 150;

QString idOf(const QJsonObject& row) {
    const QJsonValue id = row.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QDateTime parseTime(const QJsonValue& v) { return rows::parseIsoDateTime(v.toString()); }

} // namespace

StudioRowStream::StudioRowStream(Shape shape, ClientValue& client, state::Readable<QString>& workspaceId,
                                 QObject* parent)
    : QObject(parent), shape_(std::move(shape)), client_(client), workspaceId_(workspaceId) {
    connect(&workspaceId_, &state::Observable::changed, this, &StudioRowStream::restart);
    connect(&client_, &state::Observable::changed, this, &StudioRowStream::restart);
    restart();
}

StudioRowStream::~StudioRowStream() {
    flush();
    delete stream_.data();
}

void StudioRowStream::useStore(AccountStore* account) {
    account_ = account;
    connect(&account->store, &state::Observable::changed, this, &StudioRowStream::restart);
    restart();
}

void StudioRowStream::restart() {
    const QString id = workspaceId_.hasError() ? QString() : workspaceId_.peek();
    const auto client = client_.hasError() ? nullptr : client_.peek();
    const auto store = account_ ? account_->store.peek() : nullptr;
    if (stream_ && id == openFor_ && client == openClient_.lock() && store == openStore_.lock())
        return; // same studio, same client, same store
    flush();
    delete stream_.data();
    ++generation_;
    openClient_ = client;
    openStore_ = store;
    openFor_ = client ? id : QString();
    stored_.clear();
    storedList_ = false;
    pending_.reset();
    reached_.reset();
    fromStore_ = false;
    if (!openFor_.isEmpty()) {
        auto builder = client->from(shape_.table)
                           .stream({QStringLiteral("id")})
                           .eq(QStringLiteral("workspace_id"), openFor_)
                           .order(shape_.orderColumn, shape_.ascending);
        if (store) {
            std::optional<store::StoredList> kept = store->list(shape_.table, openFor_);
            if (kept) {
                stored_.reserve(kept->rows.size());
                for (const QJsonObject& row : kept->rows) stored_.insert(idOf(row), row);
                reached_ = Checkpoint{kept->state.checkpoint, kept->state.access};
                storedList_ = true;
                fromStore_ = true;
            }
            const bool held = kept.has_value();
            builder.seed(held ? std::move(kept->rows) : QList<QJsonObject>(), held,
                         [this](bool rowsHeld) { return catchUp(rowsHeld); });
        }
        stream_ = builder.listen(this);
        delivered_ = fromStore_;
        connect(stream_, &backend::RowStream::rowsChanged, this, &StudioRowStream::onRows);
        connect(stream_, &backend::RowStream::errorOccurred, this, [this](const backend::BackendError& e) {
            pending_.reset();
            // Rows already shown stay while the backend cannot be reached: the stream reads
            // them again when its connection is back.
            if (delivered_ && e.isNetworkError()) return;
            emit failed(QString::fromUtf8(e.what()));
        });
    }
    emit restarted(openFor_);
    if (fromStore_) emit rowsChanged(stream_->rows());
}

void StudioRowStream::reload() {
    if (stream_) stream_->reload();
}

void StudioRowStream::onRows(const QList<QJsonObject>& rows) {
    delivered_ = true;
    fromStore_ = false;
    // The rows of a finished catch-up or full read have reached its checkpoint; rows
    // changed by a live event keep the checkpoint they had (the next catch-up reads them
    // again, which is harmless).
    if (pending_) {
        reached_ = pending_;
        pending_.reset();
        if (account_) account_->noteSynced(QDateTime::currentDateTimeUtc());
    }
    if (openStore_.lock() && !flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(kFlushDelayMs, this, [this] {
            if (flushQueued_) flush();
        });
    }
    emit rowsChanged(rows);
}

void StudioRowStream::flush() {
    flushQueued_ = false;
    const auto store = openStore_.lock();
    if (!store || !stream_ || openFor_.isEmpty() || !delivered_ || fromStore_) return;
    if (stream_->status() == backend::RowStream::Status::Loading) return;
    const store::ListState state{reached_ ? reached_->at : QString(), reached_ ? reached_->access : QString(),
                                 QDateTime::currentDateTimeUtc()};
    const QList<QJsonObject>& rows = stream_->rows();
    // Only what differs from the store is written: one change to a long list is one row.
    QList<QJsonObject> changed;
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        const QString id = idOf(row);
        if (id.isEmpty()) continue;
        seen.insert(id);
        const auto it = stored_.constFind(id);
        if (it == stored_.constEnd() || !(*it == row)) changed.append(row);
    }
    QStringList gone;
    for (auto it = stored_.cbegin(); it != stored_.cend(); ++it)
        if (!seen.contains(it.key())) gone.append(it.key());
    const bool ok = stored_.isEmpty() && !storedList_
                        ? store->saveList(shape_.table, openFor_, rows, state)
                        : store->applyChanges(shape_.table, openFor_, changed, gone, state);
    if (!ok) return; // kept in memory; the next answer tries again
    storedList_ = true;
    for (const QString& id : gone) stored_.remove(id);
    for (const QJsonObject& row : changed) stored_.insert(idOf(row), row);
}

QCoro::Task<std::optional<backend::RowChanges>> StudioRowStream::catchUp(bool held) {
    QPointer<StudioRowStream> self(this);
    const quint64 generation = generation_;
    const auto client = openClient_.lock();
    const QString studio = openFor_;
    const QString table = shape_.table;
    auto gone = [&] { return !self || generation_ != generation; };
    if (!client || studio.isEmpty()) co_return std::nullopt;

    // The backend's clock, taken before anything is read: the next catch-up starts from it,
    // less the longest a write may take to commit, so a write that started before this
    // read but became visible after it is read next time rather than skipped.
    QJsonObject clock;
    try {
        const QJsonValue answer = co_await client->rpc(kSyncClock);
        clock = answer.toObject();
    } catch (const backend::BackendError& e) {
        if (e.isNetworkError()) throw;
        // A backend without versions and deletion records: every read is a full one.
    }
    if (gone()) co_return std::nullopt;
    // Read after the first answer, when the studio that opened this stream is settled.
    const QString access = account_ ? account_->access.peek() : QString();
    const QDateTime now = parseTime(clock.value(QLatin1String("now")));
    if (!now.isValid()) {
        pending_ = Checkpoint{QString(), access};
        co_return std::nullopt;
    }
    const int slack = clock.value(QLatin1String("max_transaction_seconds")).toInt(600);
    const int retentionDays = clock.value(QLatin1String("retention_days")).toInt(0);
    pending_ = Checkpoint{now.addSecs(-slack).toUTC().toString(Qt::ISODateWithMs), access};

    // A full read when nothing is held, the rights changed (rows that became unreadable
    // leave no trace in a read of changes) or the deletion records no longer reach back.
    if (!held || !reached_ || reached_->at.isEmpty() || reached_->access != access) co_return std::nullopt;
    const QString since = reached_->at;
    const QDateTime sinceTime = parseTime(since);
    // A day's margin: the records are pruned while a catch-up may be reading them.
    if (!sinceTime.isValid() || retentionDays <= 1 || sinceTime < now.addDays(1 - retentionDays))
        co_return std::nullopt;

    backend::RowChanges changes;
    // Rows changed since, in version order and paged by (version, id), so rows that share
    // one version (a batch written in one transaction) are neither skipped nor repeated.
    QString afterVersion;
    QString afterId;
    for (;;) {
        auto q = client->from(table).select(QStringLiteral("*")).eq(QStringLiteral("workspace_id"), studio);
        if (afterId.isEmpty()) q.gte(kVersion, since);
        else
            q.orFilter(
                QStringLiteral("%1.gt.%2,and(%1.eq.%2,id.gt.%3)").arg(kVersion, afterVersion, afterId));
        q.order(kVersion).order(QStringLiteral("id")).limit(backend::RowStream::kPageRows);
        const QJsonArray page = co_await q.execute();
        if (gone()) co_return std::nullopt;
        for (const QJsonValue& v : page) changes.changed.append(v.toObject());
        if (page.size() < backend::RowStream::kPageRows) break;
        const QJsonObject last = page.last().toObject();
        afterVersion = last.value(kVersion).toString();
        afterId = idOf(last);
        if (afterVersion.isEmpty() || afterId.isEmpty()) co_return std::nullopt; // rows without versions
    }
    // Rows deleted since.
    qint64 afterRecord = -1;
    for (;;) {
        auto q = client->from(kDeletedRows)
                     .select(QStringLiteral("id,row_id"))
                     .eq(QStringLiteral("table_name"), table)
                     .eq(QStringLiteral("workspace_id"), studio)
                     .gte(QStringLiteral("deleted_at"), since);
        if (afterRecord >= 0) q.gt(QStringLiteral("id"), afterRecord);
        q.order(QStringLiteral("id")).limit(backend::RowStream::kPageRows);
        const QJsonArray page = co_await q.execute();
        if (gone()) co_return std::nullopt;
        for (const QJsonValue& v : page) {
            const QJsonObject record = v.toObject();
            changes.deleted.append(
                QJsonObject{{QStringLiteral("id"), record.value(QLatin1String("row_id"))}});
            afterRecord = qMax(afterRecord, qint64(record.value(QLatin1String("id")).toDouble()));
        }
        if (page.size() < backend::RowStream::kPageRows) break;
    }
    co_return changes;
}

} // namespace nv
