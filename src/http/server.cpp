#include "http/server.hpp"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>

#include "http/session.hpp"
#include "utils/log.hpp"

namespace stowbox::http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// One worker thread: its event loop, its application and its connections.
struct Worker {
  Worker(Application app, const ServerLimits& limits)
      : application(std::move(app)), state{application, limits, {}, false}, guard(asio::make_work_guard(context)) {}

  asio::io_context context{1};
  Application application;
  WorkerState state;
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  std::thread thread;
};

// Counts the workers that have finished, so the main thread can wait for
// them with a deadline.
class FinishLine {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t arrived_ = 0;
};

std::expected<tcp::acceptor, std::error_code> bind(asio::io_context& context, std::uint16_t port) {
  tcp::acceptor acceptor(context);
  boost::system::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(1024, ec);
  if (ec) return std::unexpected(std::error_code(ec));
  return acceptor;
}

// Hands each accepted connection to the next worker in turn. The socket is
// born on the worker's own loop, so it needs no strand or lock there.
asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, std::list<Worker>& workers) {
  auto next = workers.begin();
  for (;;) {
    Worker& worker = *next;
    if (++next == workers.end()) next = workers.begin();
    auto [ec, socket] = co_await acceptor.async_accept(worker.context, asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (!acceptor.is_open()) co_return;
      // Running out of descriptors or a connection reset before accept must
      // not end the service: note it and go on.
      log::get("stowbox::http").warn("Failed to accept a connection: {}", ec.message());
      continue;
    }
    asio::co_spawn(worker.context, serve_connection(worker.state, std::move(socket)), asio::detached);
  }
}

[[noreturn]] void exit_now() {
  log::flush();
  std::_Exit(0);
}

void stop_signal_mask(int how) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  pthread_sigmask(how, &set, nullptr);
}

void unblock_stop_signals() { stop_signal_mask(SIG_UNBLOCK); }

}  // namespace

void block_stop_signals() { stop_signal_mask(SIG_BLOCK); }

std::expected<void, std::error_code> serve(std::uint16_t port, unsigned worker_count, const ApplicationFactory& factory,
                                           const ServerLimits& limits) {
  asio::io_context main_context{1};
  // The stop signals were blocked at start-up (see block_stop_signals); they
  // are caught from here on, and any that arrived meanwhile is handled as
  // soon as they are unblocked below.
  asio::signal_set signals(main_context, SIGTERM, SIGINT, SIGQUIT);
  auto acceptor = bind(main_context, port);
  if (!acceptor) return std::unexpected(acceptor.error());

  std::list<Worker> workers;  // a list: workers never move once built
  for (unsigned i = 0; i < std::max(1u, worker_count); ++i) workers.emplace_back(factory(), limits);

  FinishLine finished;
  for (Worker& worker : workers) {
    worker.thread = std::thread([&worker, &finished] {
      worker.context.run();
      finished.arrive();
    });
  }

  signals.async_wait([&](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal != SIGTERM) exit_now();
    boost::system::error_code ignored;
    acceptor->close(ignored);
    for (Worker& worker : workers) {
      asio::post(worker.context, [&worker] {
        worker.state.begin_stop();
        worker.guard.reset();
      });
    }
  });
  asio::co_spawn(main_context, accept_loop(*acceptor, workers), asio::detached);
  // Only now, with the workers started (they keep the signals blocked), may
  // the main thread take them.
  unblock_stop_signals();
  main_context.run();

  // Graceful stop: the workers finish the requests in progress, then their
  // loops run dry. Past the deadline the process ends anyway.
  if (!finished.wait_for(workers.size(), limits.drain_timeout)) exit_now();
  for (Worker& worker : workers) worker.thread.join();
  return {};
}

}  // namespace stowbox::http
