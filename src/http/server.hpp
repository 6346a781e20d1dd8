#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <system_error>

#include "http/application.hpp"

namespace stowbox::http {

struct ServerLimits {
  // A request head must arrive within this time, and a kept-alive
  // connection with no request in progress closes after it.
  std::chrono::milliseconds head_timeout{5000};
  // Reading a body and writing an answer each get this long.
  std::chrono::milliseconds transfer_timeout{30000};
  std::uint32_t header_limit = 8 * 1024;
  // How long a graceful stop waits for requests in progress.
  std::chrono::milliseconds drain_timeout{30000};
};

// Holds SIGTERM, SIGINT and SIGQUIT back from the calling thread until
// `serve` is ready for them, so that a stop asked for during start-up is not
// the signals' default (death by signal) but a normal stop once serving.
// Call it first thing on the main thread, before any other thread exists.
void block_stop_signals();

using ApplicationFactory = std::function<Application()>;

// Binds 0.0.0.0:`port` with address reuse and a backlog of 1024, then serves
// with `workers` threads, each with its own event loop and its own
// application from `factory`, until SIGTERM (graceful: stop accepting, let
// requests in progress finish within the drain timeout) or SIGINT/SIGQUIT
// (at once). Returns the bind error before any worker starts.
[[nodiscard]] std::expected<void, std::error_code> serve(std::uint16_t port, unsigned workers,
                                                         const ApplicationFactory& factory,
                                                         const ServerLimits& limits = {});

}  // namespace stowbox::http
