// nv-rest-load: closed-loop HTTP/1.1 keep-alive load on one URL.
// Usage: nv-rest-load HOST PORT PATH SECONDS CONNECTIONS  (headers from env:
// NV_BENCH_APIKEY, NV_BENCH_TOKEN). Prints requests per second and latency
// percentiles as one JSON line. Plain sockets and threads: the measuring
// client must stay cheaper than the server it measures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Opens a blocking IPv4 TCP connection to a dotted address. It returns -1 if connect fails, and
// that connection's thread then records nothing. TCP_NODELAY sends each small request at once
// instead of holding it back to batch.
int connectTo(const char* host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, host, &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads one response; returns its status or -1.
int readResponse(int fd, std::string& buf) {
    // buf persists across calls on one connection, so bytes received beyond this response stay for
    // the next call. The status is read at offset 9, just after "HTTP/1.1 ". The body length comes
    // from Content-Length in either of the two spellings checked; a response without it counts as
    // header only. With Content-Length: 5, the response is consumed once buf holds the header plus
    // 5 bytes. A closed connection or a recv error returns -1.
    for (;;) {
        auto end = buf.find("\r\n\r\n");
        if (end != std::string::npos) {
            int status = std::atoi(buf.c_str() + 9);
            std::size_t len = 0;
            auto cl = buf.find("Content-Length: ");
            if (cl == std::string::npos) cl = buf.find("content-length: ");
            if (cl != std::string::npos && cl < end) len = std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
            if (buf.size() >= end + 4 + len) {
                buf.erase(0, end + 4 + len);
                return status;
            }
        }
        char tmp[65536];
        ssize_t n = recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return -1;
        buf.append(tmp, std::size_t(n));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: nv-rest-load HOST PORT PATH SECONDS CONNECTIONS\n");
        return 2;
    }
    const char* host = argv[1];
    int port = std::atoi(argv[2]);
    std::string path = argv[3];
    double seconds = std::atof(argv[4]);
    int conns = std::atoi(argv[5]);
    // The request is built once and resent unchanged on every round trip; the apikey and bearer
    // headers are added only when their variables are set.
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (const char* k = std::getenv("NV_BENCH_APIKEY")) req += std::string("apikey: ") + k + "\r\n";
    if (const char* t = std::getenv("NV_BENCH_TOKEN"))
        req += std::string("Authorization: Bearer ") + t + "\r\n";
    req += "\r\n";

    std::atomic<long> ok{0}, failed{0};
    std::mutex mu;
    std::vector<double> latencies;
    // Threads check this deadline only before sending, so a request in flight at the deadline
    // still completes.
    auto stopAt =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < conns; ++i) {
        // Closed loop: each thread owns one connection with at most one request outstanding, and
        // sends the next only after the previous response. Latencies are kept locally and merged
        // under the mutex once, when the thread ends.
        threads.emplace_back([&] {
            std::vector<double> mine;
            int fd = connectTo(host, port);
            std::string buf;
            while (fd >= 0 && Clock::now() < stopAt) {
                auto t0 = Clock::now();
                // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of
                // SIGPIPE. Any short send or failed read ends this connection's loop.
                if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) break;
                int status = readResponse(fd, buf);
                if (status < 0) break;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                (status == 200 ? ok : failed)++;
            }
            if (fd >= 0) close(fd);
            std::lock_guard lock(mu);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    std::sort(latencies.begin(), latencies.end());
    // The percentile index is floor(p·(n−1)) over the sorted latencies, so 1,000 samples put p99
    // at index 989. No samples gives 0.
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::size_t(p * double(latencies.size() - 1))];
    };
    // rps counts only 200 responses and divides by the requested seconds, not the measured run
    // time.
    std::printf("{\"connections\": %d, \"seconds\": %.1f, \"ok\": %ld, \"failed\": %ld, \"rps\": %.0f, "
                "\"p50_ms\": %.2f, \"p99_ms\": %.2f}\n",
                conns, seconds, ok.load(), failed.load(), double(ok.load()) / seconds, pct(0.5), pct(0.99));
    // Exit status 0 needs at least one 200 and no non-200 response.
    return failed.load() == 0 && ok.load() > 0 ? 0 : 1;
}
