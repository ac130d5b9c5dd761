#pragma once

// Running a coroutine to its end from a test.

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace nv_test {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T>& task, std::optional<T>& out, std::exception_ptr& err, QEventLoop& loop,
                      bool& done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        err = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<>& task, std::exception_ptr& err, QEventLoop& loop, bool& done) {
    try {
        co_await std::move(task);
    } catch (...) {
        err = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Blocks in a nested event loop until the task ends, and rethrows what it threw
// (QCoro 0.8's waitFor never returns when the task throws).
template <typename T>
T wait(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr err;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::captureVoid(task, err, loop, done);
        if (!done) loop.exec();
        if (err) std::rethrow_exception(err);
    } else {
        std::optional<T> out;
        auto runner = detail::capture(task, out, err, loop, done);
        if (!done) loop.exec();
        if (err) std::rethrow_exception(err);
        return std::move(*out);
    }
}

template <typename T>
T wait(QCoro::Task<T>& task) {
    return wait(std::move(task));
}

// The error a task ends with, or null when it ends normally.
template <typename T>
std::exception_ptr errorOf(QCoro::Task<T>&& task) {
    try {
        wait(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace nv_test
