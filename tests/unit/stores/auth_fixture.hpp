#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/message.hpp>

#include "http/request.hpp"
#include "stores/auth.hpp"

namespace stowbox::testing_support {

// A wall clock that stands still until a test moves it. Safe to read from
// several threads.
class ManualClock final : public stores::auth::Clock {
 public:
  explicit ManualClock(stores::auth::Instant start) : ticks_(start.time_since_epoch().count()) {}

  [[nodiscard]] stores::auth::Instant now() const override {
    return stores::auth::Instant(stores::auth::Instant::duration(ticks_.load()));
  }
  void set(stores::auth::Instant instant) { ticks_.store(instant.time_since_epoch().count()); }

 private:
  std::atomic<stores::auth::Instant::duration::rep> ticks_;
};

// 2026-01-01T00:00:00Z plus 123.456789 s: a start with nanoseconds, so that
// rounding to milliseconds shows.
inline constexpr stores::auth::Instant test_start =
    stores::auth::Instant(std::chrono::seconds(1767225723)) + std::chrono::nanoseconds(456'789'000);

// The head of a request, with the pieces a test sets; makes `http::Request`
// views of itself.
class RequestFixture {
 public:
  RequestFixture& header(std::string_view name, std::string_view value) {
    head_.insert(name, value);
    return *this;
  }
  RequestFixture& token(std::string_view value) { return header("X-Token", value); }
  RequestFixture& peer(std::optional<boost::asio::ip::address> address) {
    peer_ = std::move(address);
    return *this;
  }

  [[nodiscard]] http::Request request() { return http::Request(head_, peer_, body_); }

 private:
  class NoBody final : public http::BodySource {
   public:
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override { return std::nullopt; }
    [[nodiscard]] boost::asio::awaitable<std::expected<std::string, http::BodyReadFailure>> read(
        std::uint64_t) override {
      co_return std::string();
    }
  };

  http::RequestHead head_;
  std::optional<boost::asio::ip::address> peer_ = boost::asio::ip::make_address("127.0.0.1");
  NoBody body_;
};

}  // namespace stowbox::testing_support
