#pragma once

#include "observable.h"

#include <functional>
#include <tuple>
#include <utility>

namespace nv::state {

// A node whose current value can be read.
template <typename T>
class Readable : public Observable {
public:
    using value_type = T;
    explicit Readable(QObject* parent = nullptr) : Observable(parent) {}

    // The current value; throws StateError when the node holds an error.
    const T& get() const {
        if (hasError()) throw StateError(error_);
        return value_;
    }
    // The last good value, even while an error is stored.
    const T& peek() const { return value_; }
    // The current value, or `fallback` while the node holds an error:
    //   const auto user = currentUser.valueOr(std::nullopt);
    T valueOr(T fallback) const { return hasError() ? std::move(fallback) : value_; }

protected:
    // Stores `v`; answers whether anything observable changed.
    bool store(T v) {
        const bool hadError = hasError();
        if (!hadError && value_ == v) return false;
        value_ = std::move(v);
        error_.clear();
        return true;
    }
    bool storeError(const QString& message) {
        if (error_ == message) return false;
        error_ = message;
        return true;
    }

    T value_{};
};

// A settable source value. `set` notifies only when the value really changed.
template <typename T>
class Value final : public Readable<T> {
public:
    explicit Value(T initial = T{}, QObject* parent = nullptr) : Readable<T>(parent) {
        this->value_ = std::move(initial);
    }
    void set(T v) {
        if (this->store(std::move(v))) this->publish();
    }
    void setError(const QString& message) {
        if (this->storeError(message.isEmpty() ? QStringLiteral("error") : message)) this->publish();
    }
    // Changes the value in place through `fn` and notifies when it differs afterwards.
    template <typename F>
    void update(F&& fn) {
        T copy = this->value_;
        fn(copy);
        set(std::move(copy));
    }
};

// A value computed by a pure function of declared inputs (which must outlive it). It is recomputed when
// an input changes (once per change, in dependency order) and notifies only when
// its result differs. An input's error, or an exception thrown by the function,
// becomes this node's error.
template <typename T>
class Derived final : public Readable<T> {
public:
    template <typename F, typename... In>
    explicit Derived(F&& fn, In*... inputs) : Readable<T>(nullptr) {
        static_assert(sizeof...(In) > 0, "a derived value needs at least one input");
        int r = 0;
        ((r = std::max(r, inputs->rank())), ...);
        this->setRank(r + 1);
        (inputs->addDependent(this), ...);
        compute_ = [fn = std::forward<F>(fn), inputs...]() -> T { return fn(inputs->get()...); };
        evaluate();
    }
    ~Derived() override = default;

    // How many times the function ran; for tests and diagnostics.
    int evaluations() const { return evaluations_; }

protected:
    void recompute() override {
        if (evaluate()) this->publish();
    }

private:
    bool evaluate() {
        for (Observable* in : this->inputs_)
            if (in->hasError()) return this->storeError(in->error());
        ++evaluations_;
        try {
            return this->store(compute_());
        } catch (const std::exception& e) {
            return this->storeError(QString::fromUtf8(e.what()));
        } catch (...) {
            return this->storeError(QStringLiteral("unknown error"));
        }
    }

    std::function<T()> compute_;
    int evaluations_ = 0;
};

} // namespace nv::state
