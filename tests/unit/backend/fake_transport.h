#pragma once

#include "nv/backend/http.h"

#include <QEventLoop>

#include <QCoroTimer>

#include <exception>
#include <optional>

#include <chrono>
#include <functional>

namespace nv::backend::test {

// Answers requests from a handler after a short pause, so that concurrent requests
// really overlap, and remembers every request it saw.
class FakeTransport final : public Transport {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit FakeTransport(Handler h) : handler(std::move(h)) {}

    // The answer is decided when the request arrives (the state it sees), then delivered
    // after `delay`.
    QCoro::Task<HttpResponse> send(HttpRequest request, Service) override {
        requests.append(request);
        HttpResponse res = handler(request);
        co_await QCoro::sleepFor(delay);
        co_return res;
    }

    std::chrono::milliseconds delay{5};

    int countPath(const QString& pathPart) const {
        int n = 0;
        for (const auto& r : requests)
            if (r.url.toString().contains(pathPart))
                ++n;
        return n;
    }

    Handler handler;
    QList<HttpRequest> requests;
};

inline HttpResponse json(int status, const QByteArray& body) {
    HttpResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T>& task, std::optional<T>& out, std::exception_ptr& err,
                      QEventLoop& loop, bool& done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        err = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<>& task, std::exception_ptr& err, QEventLoop& loop,
                                 bool& done) {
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
        if (!done)
            loop.exec();
        if (err)
            std::rethrow_exception(err);
    } else {
        std::optional<T> out;
        auto runner = detail::capture(task, out, err, loop, done);
        if (!done)
            loop.exec();
        if (err)
            std::rethrow_exception(err);
        return std::move(*out);
    }
}

template <typename T>
T wait(QCoro::Task<T>& task) {
    return wait(std::move(task));
}

} // namespace nv::backend::test
