#pragma once

#include <unordered_set>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/application.hpp"

namespace stowbox::http {

struct ServerLimits;
class Session;

// The per-thread part of the server: one event loop, one application and
// the connections born on it. Only its own thread touches it.
struct WorkerState {
  const Application& application;
  const ServerLimits& limits;
  std::unordered_set<Session*> sessions;
  bool stopping = false;

  // Begins a graceful stop: idle connections close now, busy ones after the
  // answer they are working on.
  void begin_stop();
};

// Serves one connection until the peer closes it, a timeout or error ends
// it, or the worker stops.
[[nodiscard]] boost::asio::awaitable<void> serve_connection(WorkerState& worker, boost::asio::ip::tcp::socket socket);

}  // namespace stowbox::http
