#pragma once

#include "value.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>

namespace nv::state {

// The state of a controller's write operation: idle (also after success),
// loading, or failed with the error's message.
struct ActionStatus {
    enum class Kind { Idle, Loading, Failed };
    Kind kind = Kind::Idle;
    QString error;

    static ActionStatus idle() { return {}; }
    static ActionStatus loading() { return {Kind::Loading, {}}; }
    static ActionStatus failed(QString message) { return {Kind::Failed, std::move(message)}; }
    bool isLoading() const { return kind == Kind::Loading; }
    bool isFailed() const { return kind == Kind::Failed; }
    bool operator==(const ActionStatus&) const = default;
};

// Base of the feature controllers that write. Every operation sets the status to
// loading, runs, stores success or the caught error, and answers true exactly
// when it stored no error. Two operations started back to back each set the
// shared status when they finish, so the later outcome wins.
//
// An operation on one record (accept this invitation, delete this row) also keeps a
// status under the record's key, so each row of a list shows its own busy state:
//   connect(&actions.keyStatus, &Observable::changed, row, [&] { row->setBusy(actions.isBusy(id)); });
class ActionController : public QObject {
    Q_OBJECT
public:
    explicit ActionController(QObject* parent = nullptr) : QObject(parent) {}

    // Shown when an operation is refused because the backend cannot be reached.
    inline static const QString kOfflineRefusal =
        QStringLiteral("Sunucuya ulaşılamıyor: çevrimdışıyken değişiklik kaydedilemez. "
                       "Bağlantı geri geldiğinde tekrar deneyin.");
    // While `reachable` (which must outlive the controller) is false, every operation is
    // refused at once with kOfflineRefusal instead of waiting on a request that cannot
    // be answered.
    void requireConnection(const Readable<bool>* reachable) { reachable_ = reachable; }

    Value<ActionStatus> status{ActionStatus::idle()};
    // Loading or failed operations by record key; idle keys are absent.
    Value<QHash<QString, ActionStatus>> keyStatus;

    ActionStatus statusOf(const QString& key) const { return keyStatus.peek().value(key); }
    bool isBusy(const QString& key) const { return statusOf(key).isLoading(); }
    QSet<QString> busyKeys() const {
        QSet<QString> out;
        for (auto it = keyStatus.peek().cbegin(); it != keyStatus.peek().cend(); ++it)
            if (it->isLoading()) out.insert(it.key());
        return out;
    }

protected:
    // Runs `op` for the record `key`: the shared status and the key's own follow it.
    template <typename F>
    QCoro::Task<bool> run(QString key, F op) {
        keyStatus.update([&](auto& map) { map.insert(key, ActionStatus::loading()); });
        const bool ok = co_await run(std::move(op));
        const ActionStatus outcome = status.peek();
        keyStatus.update([&](auto& map) {
            if (ok) map.remove(key);
            else map.insert(key, outcome);
        });
        co_return ok;
    }

    template <typename F>
    QCoro::Task<bool> run(F op) {
        if (reachable_ && !reachable_->valueOr(true)) {
            status.set(ActionStatus::failed(kOfflineRefusal));
            co_return false;
        }
        status.set(ActionStatus::loading());
        QString failure;
        try {
            co_await op();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty()) failure = QStringLiteral("Unknown error");
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        status.set(failure.isNull() ? ActionStatus::idle() : ActionStatus::failed(failure));
        co_return failure.isNull();
    }

private:
    const Readable<bool>* reachable_ = nullptr;
};

} // namespace nv::state
