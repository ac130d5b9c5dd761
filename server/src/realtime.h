#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "context.h"

namespace nv::server {

// One WebSocket as the hub sees it; sendText may be called from any thread.
class RtConnection {
public:
  virtual ~RtConnection() = default;
  virtual void sendText(std::string frame) = 0;
};

// Phoenix channels with postgres_changes over LISTEN/NOTIFY.
class RealtimeHub {
public:
  static RealtimeHub& instance();

  // Starts the change-feed listener thread; runOnWorker runs visibility
  // checks on the worker pool (at most half the workers at once).
  void start(std::function<void(std::function<void()>)> runOnWorker);
  void stop();

  std::uint64_t attach(std::shared_ptr<RtConnection> conn, bool vsn2, const Caller& socketCaller);
  void detach(std::uint64_t id);
  void onText(std::uint64_t id, const std::string& text);

  std::size_t connectionCount() const;
  // Visibility checks (database reads) made so far: one per change and user.
  std::uint64_t visibilityChecks() const;

private:
  RealtimeHub() = default;
  void handleText(std::uint64_t id, const std::string& text);
  struct Impl;
  Impl* impl();
};

} // namespace nv::server
