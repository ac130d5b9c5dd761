#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace nv::state {

// The state of something that arrives asynchronously: still loading, the data,
// or an error with its message.
template <typename T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };

    AsyncValue() = default;
    static AsyncValue loading() { return AsyncValue{}; }
    static AsyncValue data(T v) {
        AsyncValue a;
        a.kind_ = Kind::Data;
        a.data_ = std::move(v);
        return a;
    }
    static AsyncValue error(QString message) {
        AsyncValue a;
        a.kind_ = Kind::Error;
        a.error_ = std::move(message);
        return a;
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::Loading; }
    bool hasData() const { return kind_ == Kind::Data; }
    bool hasError() const { return kind_ == Kind::Error; }

    const T* value() const { return kind_ == Kind::Data ? &*data_ : nullptr; }
    // The data, or `fallback` while loading or failed.
    T valueOr(T fallback) const { return kind_ == Kind::Data ? *data_ : std::move(fallback); }
    const QString& errorMessage() const { return error_; }

    // Transforms the data; loading and errors pass through unchanged. An
    // exception thrown by `fn` becomes the error.
    template <typename F>
    auto map(F&& fn) const -> AsyncValue<std::decay_t<decltype(fn(std::declval<const T&>()))>> {
        using R = std::decay_t<decltype(fn(std::declval<const T&>()))>;
        switch (kind_) {
        case Kind::Loading: return AsyncValue<R>::loading();
        case Kind::Error: return AsyncValue<R>::error(error_);
        case Kind::Data: break;
        }
        try {
            return AsyncValue<R>::data(fn(*data_));
        } catch (const std::exception& e) {
            return AsyncValue<R>::error(QString::fromUtf8(e.what()));
        }
    }

    bool operator==(const AsyncValue& o) const {
        return kind_ == o.kind_ && error_ == o.error_ && data_ == o.data_;
    }

private:
    Kind kind_ = Kind::Loading;
    std::optional<T> data_;
    QString error_;
};

// Combines two asynchronous values: an error wins over loading, loading over data.
template <typename A, typename B, typename F>
auto combine(const AsyncValue<A>& a, const AsyncValue<B>& b, F&& fn)
    -> AsyncValue<std::decay_t<decltype(fn(std::declval<const A&>(), std::declval<const B&>()))>> {
    using R = std::decay_t<decltype(fn(std::declval<const A&>(), std::declval<const B&>()))>;
    if (a.hasError()) return AsyncValue<R>::error(a.errorMessage());
    if (b.hasError()) return AsyncValue<R>::error(b.errorMessage());
    if (a.isLoading() || b.isLoading()) return AsyncValue<R>::loading();
    return b.map([&](const B& bv) { return fn(*a.value(), bv); });
}

} // namespace nv::state
