#pragma once

#include "value.h"

#include <QCoro/QCoroTask>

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
class ActionController : public QObject {
    Q_OBJECT
public:
    explicit ActionController(QObject* parent = nullptr) : QObject(parent) {}

    Value<ActionStatus> status{ActionStatus::idle()};

protected:
    template <typename F>
    QCoro::Task<bool> run(F op) {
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
};

} // namespace nv::state
