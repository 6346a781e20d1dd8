/*
 * Helpers shared by the HTTP unit tests. run drives a coroutine to completion, MemoryBody supplies
 * a request body from memory, and make_head builds an HTTP/1.1 request head with the given
 * headers.
 */
#pragma once

#include <future>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "http/request.hpp"

namespace stowbox::http::testing {

// Runs a coroutine to completion on a private event loop.
template <class T>
T run(boost::asio::awaitable<T> task) {
  // A fresh io_context per call: run() returns once the spawned coroutine and its work are done,
  // and get() then yields the result or rethrows its exception.
  boost::asio::io_context context;
  auto future = boost::asio::co_spawn(context, std::move(task), boost::asio::use_future);
  context.run();
  return future.get();
}

// A body that is already in memory; records whether anyone read it.
class MemoryBody final : public BodySource {
 public:
  // The declared length is stored apart from the bytes, so a test can declare 3 MiB while sending
  // an empty body.
  explicit MemoryBody(std::string bytes = {}, std::optional<std::uint64_t> declared = {})
      : bytes_(std::move(bytes)), declared_(declared) {}

  std::optional<std::uint64_t> declared_length() const override { return declared_; }

  boost::asio::awaitable<std::expected<std::string, BodyReadFailure>> read(std::uint64_t limit) override {
    // was_read is set before the limit check, so a read refused for length still counts as read. A
    // body longer than limit fails with the overflow flag set, while exactly limit bytes are
    // returned.
    was_read = true;
    if (bytes_.size() > limit) co_return std::unexpected(BodyReadFailure{true, "too long"});
    co_return bytes_;
  }

  bool was_read = false;

 private:
  std::string bytes_;
  std::optional<std::uint64_t> declared_;
};

inline RequestHead make_head(boost::beast::http::verb method, std::string_view target,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> headers = {}) {
  RequestHead head;
  head.method(method);
  head.target(target);
  head.version(11);
  // insert, unlike set, keeps duplicate header names in the order they are given.
  for (const auto& [name, value] : headers) head.insert(name, value);
  return head;
}

}  // namespace stowbox::http::testing
