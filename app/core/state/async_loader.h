#pragma once

#include "async_value.h"
#include "value.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

namespace nv::state {

// Where an error lives. An asynchronous value (a list read from the backend, a stream)
// carries its failure inside AsyncValue::error, so the node itself stays readable and
// screens show the error face. A node's own error (Observable::hasError) means a
// derivation threw or an input failed; readers that can do without the value use
// Readable::valueOr(fallback) instead of testing hasError() themselves.

// Fills one Value<AsyncValue<T>> from the backend. Every load gets a generation; the
// answer of a load that a later one superseded is dropped. A refresh (keepData) leaves
// the shown data in place until the answer arrives; a first load shows "loading". A
// thrown exception becomes the value's error.
//
//   state::AsyncLoader<QList<WorkspaceModel>> workspacesLoader_{userWorkspaces};
//   auto fetch = [repo, id] { return repo->getUserWorkspaces(id); };  // a local: see below
//   co_await workspacesLoader_.load(this, keepData, std::move(fetch));
// Build `fetch` (and the hook) in locals before the co_await: GCC 12 destroys a lambda
// created inside a co_await expression twice (docs/architecture.md, compiler pitfalls).
// Sees every answer of a load that is still current before it is stored (a null pointer
// for success, else the failure); answering true keeps the value as it is (the caller
// retries later, for example once the backend can be reached again).
using AnswerHook = std::function<bool(const std::exception_ptr&)>;

template <typename T>
class AsyncLoader {
public:
    using AnswerHook = state::AnswerHook;

    explicit AsyncLoader(Value<AsyncValue<T>>& target) : target_(target) {}

    // Sets the value at once (no backend, no user) and drops any load in flight.
    void set(T data) {
        ++generation_;
        target_.set(AsyncValue<T>::data(std::move(data)));
    }

    // `owner` is the object that holds this loader: when it is gone by the time the
    // answer arrives, nothing is touched. `fetch` returns a QCoro::Task<T>; it is kept
    // (with what it captures) until the answer arrives.
    template <typename Fetch>
    QCoro::Task<> load(QObject* owner, bool keepData, Fetch fetch, AnswerHook onAnswer = {}) {
        const quint64 generation = ++generation_;
        if (!keepData || !target_.peek().hasData()) target_.set(AsyncValue<T>::loading());
        const QPointer<QObject> guard(owner);
        std::optional<T> data;
        std::exception_ptr failure;
        try {
            data = co_await fetch();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard || generation != generation_) co_return;
        if (onAnswer && onAnswer(failure)) co_return;
        target_.set(failure ? AsyncValue<T>::error(errorText(failure))
                            : AsyncValue<T>::data(std::move(*data)));
    }

    // The message of a caught exception ("Unknown error" when it has none).
    static QString errorText(const std::exception_ptr& failure) {
        QString s;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            s = QString::fromUtf8(e.what());
        } catch (...) {}
        return s.isEmpty() ? QStringLiteral("Unknown error") : s;
    }

    quint64 generation() const { return generation_; }

private:
    Value<AsyncValue<T>>& target_;
    quint64 generation_ = 0;
};

} // namespace nv::state
