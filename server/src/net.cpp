// HTTP and WebSocket on Boost.Beast with C++20 coroutines. Requests are
// handed to the worker pool (blocking database work) and answered here.
#include "net.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "context.h"
#include "crypto.h"
#include "realtime.h"
#include "rest.h"
#include "router.h"

namespace nv::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

asio::thread_pool* gPool = nullptr;
std::mutex gLogMu;
std::ostream* gLog = &std::cerr;

void logLine(const std::string& line) {
  std::lock_guard lock(gLogMu);
  *gLog << line << '\n';
  gLog->flush();
}

// Not a coroutine itself: GCC 12 destroys by-value coroutine parameters of
// closure type twice, so the work travels inside the initiation instead.
template <class F>
asio::awaitable<Response> onPool(F f) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, Response)>(
      [f = std::move(f)](auto handler) mutable {
        asio::post(*gPool, [f = std::move(f), handler = std::move(handler)]() mutable {
          std::exception_ptr ep;
          Response r;
          try {
            r = f();
          } catch (...) {
            ep = std::current_exception();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), ep, r = std::move(r)]() mutable { handler(ep, std::move(r)); });
        });
      },
      asio::use_awaitable);
}

Request toRequest(const http::request<http::string_body>& in, const std::string& peer) {
  Request r;
  r.method = std::string(in.method_string());
  std::string target(in.target());
  auto q = target.find('?');
  r.rawPath = target.substr(0, q);
  r.rawQuery = q == std::string::npos ? "" : target.substr(q + 1);
  r.path = urlDecode(r.rawPath, false);
  r.query = parseQuery(r.rawQuery);
  for (auto& f : in) r.headers[toLower(std::string(f.name_string()))] = std::string(f.value());
  r.body = in.body();
  r.peer = peer;
  return r;
}

// Takes the response by value: a large body is moved into the message, not copied.
http::response<http::string_body> toBeast(Response r, unsigned version, bool keepAlive) {
  http::response<http::string_body> out{static_cast<http::status>(r.status), version};
  out.set(http::field::server, "nv-server");
  out.set(http::field::access_control_allow_origin, "*");
  out.set(http::field::access_control_expose_headers,
          "Content-Range, X-Total-Count, X-Supabase-Api-Version, Content-Type");
  for (auto& [k, v] : r.headers) out.set(k, v);
  out.body() = std::move(r.body);
  out.keep_alive(keepAlive);
  out.prepare_payload();
  return out;
}

void requestLog(const std::string& method, const std::string& rawPath, int status, std::size_t bytes, double ms,
                const std::string& peer) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  // The path only: queries can carry tokens (signed addresses, verification links, apikey).
  logLine(nowIso() + " " + method + " " + rawPath + " " + std::to_string(status) + " " + std::to_string(bytes) + " " +
          buf + "ms " + peer);
}

// ------------------------------------------------------------ websocket

class WsSession : public RtConnection, public std::enable_shared_from_this<WsSession> {
public:
  WsSession(websocket::stream<beast::tcp_stream> ws) : ws_(std::move(ws)), signal_(ws_.get_executor()) {
    signal_.expires_at(std::chrono::steady_clock::time_point::max());
  }

  void sendText(std::string frame) override {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self, frame = std::move(frame)]() mutable {
      if (self->closed_) return;
      // A client that stopped reading is disconnected rather than buffered for.
      if (self->queuedBytes_ + frame.size() > config().realtimeMaxQueuedBytes) {
        self->closed_ = true;
        self->queue_.clear();
        self->queuedBytes_ = 0;
        beast::get_lowest_layer(self->ws_).close();
        return;
      }
      self->queuedBytes_ += frame.size();
      self->queue_.push_back(std::move(frame));
      self->signal_.cancel_one();
    });
  }

  asio::awaitable<void> run(std::uint64_t id) {
    id_ = id;
    auto self = shared_from_this();
    asio::co_spawn(ws_.get_executor(), writer(self), asio::detached);
    beast::flat_buffer buf;
    try {
      for (;;) {
        co_await ws_.async_read(buf, asio::use_awaitable);
        if (ws_.got_text()) RealtimeHub::instance().onText(id_, beast::buffers_to_string(buf.data()));
        buf.consume(buf.size());
      }
    } catch (const std::exception&) {}
    closed_ = true;
    signal_.cancel();
    RealtimeHub::instance().detach(id_);
  }

private:
  static asio::awaitable<void> writer(std::shared_ptr<WsSession> self) {
    try {
      while (!self->closed_) {
        if (self->queue_.empty()) {
          boost::system::error_code ec;
          co_await self->signal_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          continue;
        }
        std::string f = std::move(self->queue_.front());
        self->queue_.pop_front();
        self->ws_.text(true);
        co_await self->ws_.async_write(asio::buffer(f), asio::use_awaitable);
        self->queuedBytes_ -= std::min(self->queuedBytes_, f.size());
      }
    } catch (const std::exception&) {
      self->closed_ = true;
      beast::get_lowest_layer(self->ws_).close();
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer signal_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0; // queued and being written
  bool closed_ = false;
  std::uint64_t id_ = 0;
};

asio::awaitable<void> runWebSocket(beast::tcp_stream stream, http::request<http::string_body> req, std::string peer) {
  Request r = toRequest(req, peer);
  auto start = std::chrono::steady_clock::now();
  Caller caller;
  TokenCheck tc = checkToken(apiKey(r), caller);
  if (tc != TokenCheck::Ok) {
    Response resp = Response::json(tc == TokenCheck::Missing ? 401 : 403, {{"message", describe(tc)}});
    auto out = toBeast(resp, req.version(), false);
    co_await http::async_write(stream, out, asio::use_awaitable);
    requestLog("GET", r.rawPath, resp.status, resp.body.size(), 0, peer);
    co_return;
  }
  bool vsn2 = r.queryParam("vsn").value_or("1.0.0") == "2.0.0";
  stream.expires_never();
  websocket::stream<beast::tcp_stream> ws(std::move(stream));
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws.read_message_max(config().maxJsonBodyBytes);
  co_await ws.async_accept(req, asio::use_awaitable);
  requestLog("GET", r.rawPath, 101, 0,
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), peer);
  auto session = std::make_shared<WsSession>(std::move(ws));
  std::uint64_t id = RealtimeHub::instance().attach(session, vsn2, caller);
  co_await session->run(id);
}

// ------------------------------------------------------------ http

// Connections being served, in total and per client address; beyond either
// cap a new one is answered 503 and closed. The accept loop counts a
// connection in (before its coroutine first runs, so a burst cannot slip
// past), the connection counts itself out when it ends (WebSockets included).
std::atomic<int> gConnections{0};
std::mutex gPeerMu;
std::unordered_map<std::string, int> gPeerConnections;

bool admit(const std::string& client) {
  if (gConnections.load() >= config().maxConnections) return false;
  if (config().maxConnectionsPerAddress > 0) {
    std::lock_guard lock(gPeerMu);
    int& n = gPeerConnections[client];
    if (n >= config().maxConnectionsPerAddress) return false;
    ++n;
  }
  ++gConnections;
  return true;
}

// Requests of each client address running or waiting in the worker pool. A
// request over the per-address cap waits on its connection (no worker held)
// for a slot of its own address, briefly, then is answered 503: one client's
// slow requests cannot take every worker, and short bursts from one address
// (a client reading several lists at once) still pass.
std::unordered_map<std::string, int> gPeerRequests; // guarded by gPeerMu
constexpr auto kPoolSlotWait = std::chrono::seconds(2);

class PoolSlot {
public:
  explicit PoolSlot(const std::string& client) : client_(client) {}
  ~PoolSlot() { release(); }
  PoolSlot(const PoolSlot&) = delete;
  PoolSlot& operator=(const PoolSlot&) = delete;

  void release() {
    if (!held_) return;
    held_ = false;
    std::lock_guard lock(gPeerMu);
    auto it = gPeerRequests.find(client_);
    if (it != gPeerRequests.end() && --it->second <= 0) gPeerRequests.erase(it);
  }

  bool tryTake() {
    const int cap = config().maxRequestsPerAddress;
    if (cap <= 0) return true;
    std::lock_guard lock(gPeerMu);
    int& n = gPeerRequests[client_];
    if (n >= cap) return false;
    ++n;
    held_ = true;
    return true;
  }

private:
  std::string client_;
  bool held_ = false;
};

// Requests between their last byte read and their answer's last byte written. On
// SIGTERM the server stops accepting, lets these finish (bounded) and only then stops:
// a write the database committed is always answered, never cut off by a restart.
std::atomic<int> gActiveRequests{0};
std::atomic<bool> gDraining{false};
struct ActiveRequest {
  ActiveRequest() { ++gActiveRequests; }
  ~ActiveRequest() { --gActiveRequests; }
  ActiveRequest(const ActiveRequest&) = delete;
  ActiveRequest& operator=(const ActiveRequest&) = delete;
};

// Counts an admitted connection out when it ends.
struct ConnectionSlot {
  explicit ConnectionSlot(std::string client) : client_(std::move(client)) {}
  ~ConnectionSlot() {
    --gConnections;
    if (config().maxConnectionsPerAddress <= 0) return;
    std::lock_guard lock(gPeerMu);
    auto it = gPeerConnections.find(client_);
    if (it != gPeerConnections.end() && --it->second <= 0) gPeerConnections.erase(it);
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
  std::string client_;
};

// The largest body a route accepts, known from the request line alone:
// object uploads up to the largest bucket's limit plus multipart framing
// (MAX_BODY_BYTES), everything else is JSON.
bool isUpload(http::verb method, std::string_view target) {
  return (method == http::verb::post || method == http::verb::put) &&
         target.substr(0, std::string_view("/storage/v1/object/").size()) == "/storage/v1/object/" &&
         target.substr(0, std::string_view("/storage/v1/object/sign/").size()) != "/storage/v1/object/sign/";
}

std::uint64_t bodyLimitFor(http::verb method, std::string_view target) {
  return isUpload(method, target) ? config().maxBodyBytes : config().maxJsonBodyBytes;
}

// A refusal in the shape of the interface the request was meant for.
Response tooLarge(std::string_view target, std::uint64_t limit) {
  std::string msg = "The request body exceeds " + std::to_string(limit) + " bytes";
  if (target.substr(0, 9) == "/auth/v1/")
    return Response::json(413, {{"code", 413}, {"error_code", "request_too_large"}, {"msg", msg}});
  if (target.substr(0, 12) == "/storage/v1/")
    return Response::json(413, {{"statusCode", "413"}, {"error", "Payload too large"}, {"message", msg}});
  return Response::json(413,
                        {{"code", "PGRST413"}, {"details", msg}, {"hint", nullptr}, {"message", "Payload too large"}});
}

// Answers a request the server will not read any further, then closes.
asio::awaitable<void> refuse(beast::tcp_stream& stream, const Response& resp, const std::string& method,
                             const std::string& target, const std::string& peer, std::uint64_t drain) {
  stream.expires_after(std::chrono::seconds(5));
  auto out = toBeast(resp, 11, false);
  co_await http::async_write(stream, out, asio::use_awaitable);
  requestLog(method, target.substr(0, target.find('?')), resp.status, resp.body.size(), 0, peer);
  // A client still sending its body would see a reset instead of the answer:
  // read and drop what it sends for a moment (never kept).
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::vector<char> sink(64 * 1024);
  while (drain > 0) {
    std::size_t n = co_await stream.async_read_some(asio::buffer(sink), asio::use_awaitable);
    drain -= std::min<std::uint64_t>(drain, n);
  }
}

// Beast reads at most this much at a time.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// Reads one request: the header within the idle time, then the body within the
// limit its route allows. Requests refused on the way (header or body too
// large, an upload without a valid key) are answered here; nullopt means the
// connection closes.
asio::awaitable<std::optional<http::request<http::string_body>>>
readRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer, const std::string& peer) {
  // The whole header must arrive within the idle time (slow senders included).
  stream.expires_after(std::chrono::seconds(config().idleTimeoutSeconds));
  http::request_parser<http::string_body> parser;
  parser.header_limit(std::uint32_t(config().maxHeaderBytes));
  parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // decided per route below
  boost::system::error_code rec;
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, rec));
  if (rec == http::error::header_limit) {
    Response resp = Response::json(431, {{"message", "Request header fields too large"}});
    co_await refuse(stream, resp, "-", "-", peer, 0);
    co_return std::nullopt;
  }
  if (rec) co_return std::nullopt;
  std::string target(parser.get().target());
  std::string method(parser.get().method_string());
  std::uint64_t limit = bodyLimitFor(parser.get().method(), target);
  auto declared = parser.content_length();
  if (declared && *declared > limit) {
    // Refused before a byte of the body is read.
    co_await refuse(stream, tooLarge(target, limit), method, target, peer,
                    std::min<std::uint64_t>(*declared, 2 * config().maxBodyBytes));
    co_return std::nullopt;
  }
  // An upload without a valid key is refused before its body is read.
  if (isUpload(parser.get().method(), target)) {
    if (auto bad = requireApiKey(toRequest(parser.get(), peer))) {
      co_await refuse(stream, *bad, method, target, peer,
                      std::min<std::uint64_t>(declared.value_or(0), 2 * config().maxBodyBytes));
      co_return std::nullopt;
    }
  }
  parser.body_limit(limit);
  stream.expires_after(std::chrono::seconds(120));
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, rec));
  if (rec == http::error::body_limit) {
    co_await refuse(stream, tooLarge(target, limit), method, target, peer, 0);
    co_return std::nullopt;
  }
  if (rec) co_return std::nullopt;
  co_return parser.release();
}

// Admits a request into the worker pool under its client address's cap
// (waiting on the connection, holding no worker, up to kPoolSlotWait) and
// answers it there; beyond the wait, 503.
asio::awaitable<Response> admitAndHandle(beast::tcp_stream& stream, const Request& request, const std::string& client) {
  PoolSlot poolSlot(client);
  bool admitted = poolSlot.tryTake();
  if (!admitted) {
    asio::steady_timer wait(stream.get_executor());
    for (auto until = std::chrono::steady_clock::now() + kPoolSlotWait;
         !admitted && std::chrono::steady_clock::now() < until && !gDraining.load();) {
      wait.expires_after(std::chrono::milliseconds(20));
      co_await wait.async_wait(asio::use_awaitable);
      admitted = poolSlot.tryTake();
    }
  }
  if (!admitted) {
    Response resp = Response::json(503, {{"message", "too many requests from this address at once"}});
    resp.set("Retry-After", "1");
    co_return resp;
  }
  Response resp;
  try {
    // Only a plain pointer crosses the co_await (GCC 12 mishandles
    // closures with non-trivial members there); the caller owns the request.
    const Request* rp = &request;
    auto work = onPool([rp] { return handleRequest(*rp); });
    resp = co_await std::move(work);
  } catch (const std::exception& e) {
    logLine(nowIso() + " error: " + e.what());
    resp = Response::json(500, {{"message", "internal server error"}});
  }
  co_return resp;
}

// Writes the answer (the header alone for HEAD).
asio::awaitable<void> respond(beast::tcp_stream& stream, Response resp, unsigned version, bool headRequest, bool keep) {
  const bool headOnly = resp.isHead || headRequest;
  auto out = toBeast(std::move(resp), version, keep);
  stream.expires_after(std::chrono::seconds(120));
  if (headOnly) {
    http::response<http::empty_body> head{out.result(), out.version()};
    for (auto& f : out) head.set(f.name_string(), f.value());
    head.content_length(out.body().size());
    head.keep_alive(keep);
    co_await http::async_write(stream, head, asio::use_awaitable);
  } else {
    co_await http::async_write(stream, out, asio::use_awaitable);
  }
}

asio::awaitable<void> serveConnection(tcp::socket socket, std::string client) {
  ConnectionSlot slot(client);
  std::string peer;
  boost::system::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (!ec) peer = ep.address().to_string() + ":" + std::to_string(ep.port());
  beast::tcp_stream stream(std::move(socket));
  // Body bytes pass through this buffer into the body as they arrive, but the
  // parser keeps what it cannot parse yet: a chunk-size line with an endless
  // extension or an endless trailer is not held to the header or body limits,
  // so the buffer itself is bounded (a header plus one read). Such a request
  // fails to read and the connection closes.
  beast::flat_buffer buffer(config().maxHeaderBytes + kReadChunkBytes);
  try {
    for (;;) {
      auto req = co_await readRequest(stream, buffer, peer);
      if (!req) break;
      if (websocket::is_upgrade(*req) && startsWith(std::string(req->target()), "/realtime/v1/websocket")) {
        co_await runWebSocket(std::move(stream), std::move(*req), peer);
        co_return;
      }
      auto start = std::chrono::steady_clock::now();
      ActiveRequest active;
      auto request = std::make_shared<Request>(toRequest(*req, peer));
      request->client = client;
      Response resp = co_await admitAndHandle(stream, *request, client);
      bool keep = req->keep_alive() && !gDraining.load();
      const int status = resp.status;
      const std::size_t bytes = resp.body.size();
      co_await respond(stream, std::move(resp), req->version(), req->method() == http::verb::head, keep);
      requestLog(request->method, request->rawPath, status, bytes,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), peer);
      if (!keep) break;
    }
  } catch (const std::exception&) {
    // The client went away mid-request or mid-response; nothing to clean up.
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

// Beyond a connection cap: a short answer, then the socket is closed.
asio::awaitable<void> turnAway(tcp::socket socket) {
  static const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
      "Connection: close\r\nContent-Length: 39\r\n\r\n{\"message\":\"too many open connections\"}";
  beast::tcp_stream stream(std::move(socket));
  stream.expires_after(std::chrono::seconds(2));
  boost::system::error_code ec;
  co_await asio::async_write(stream, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor) {
  asio::steady_timer pause(acceptor.get_executor());
  auto backoff = std::chrono::milliseconds(10);
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors (or another transient failure): retrying at once
      // would spin; wait, longer each time, and let connections finish.
      pause.expires_after(backoff);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
      continue;
    }
    backoff = std::chrono::milliseconds(10);
    socket.set_option(tcp::no_delay(true), ec);
    auto remote = socket.remote_endpoint(ec);
    std::string client = ec ? std::string() : clientKey(remote.address().to_string());
    if (!admit(client)) {
      asio::co_spawn(acceptor.get_executor(), turnAway(std::move(socket)), asio::detached);
      continue;
    }
    asio::co_spawn(acceptor.get_executor(), serveConnection(std::move(socket), std::move(client)), asio::detached);
  }
}

// Waits for the answers in progress (at most 5 s), then stops the loop.
asio::awaitable<void> drainThenStop(asio::io_context& ioc) {
  asio::steady_timer tick(ioc);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (gActiveRequests.load() > 0 && std::chrono::steady_clock::now() < until) {
    tick.expires_after(std::chrono::milliseconds(10));
    co_await tick.async_wait(asio::use_awaitable);
  }
  ioc.stop();
}

} // namespace

int runServer(std::ostream* log) {
  if (log) gLog = log;
  const Config& cfg = config();
  asio::io_context ioc(1);
  asio::thread_pool pool(std::max(2, cfg.workers));
  gPool = &pool;
  RealtimeHub::instance().start([&pool](std::function<void()> job) { asio::post(pool, std::move(job)); });
  tcp::acceptor acceptor(ioc);
  tcp::endpoint ep(asio::ip::make_address(cfg.host), static_cast<unsigned short>(cfg.port));
  acceptor.open(ep.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen(asio::socket_base::max_listen_connections);
  logLine(nowIso() + " nv-server listening on " + cfg.host + ":" + std::to_string(acceptor.local_endpoint().port()));
  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](auto, int) {
    logLine(nowIso() + " nv-server stopping");
    boost::system::error_code ec;
    acceptor.close(ec);
    gDraining = true;
    // Answers in progress are finished (at most a few seconds); idle connections and
    // sockets are dropped with the loop.
    asio::co_spawn(ioc, drainThenStop(ioc), asio::detached);
  });
  asio::co_spawn(ioc, acceptLoop(acceptor), asio::detached);
  ioc.run();
  RealtimeHub::instance().stop();
  pool.stop();
  pool.join();
  return 0;
}

} // namespace nv::server
