#pragma once

#include "nv/backend/http.h"
#include "nv_test/wait.h"

#include <QCoroTimer>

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
            if (r.url.toString().contains(pathPart)) ++n;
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

// Tests of the client library call wait() unqualified.
using nv_test::wait;

} // namespace nv::backend::test
