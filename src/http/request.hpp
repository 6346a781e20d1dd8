#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

namespace stowbox::http {

using RequestHead = boost::beast::http::request_header<>;

// Why the body of a request could not be read.
struct BodyReadFailure {
  bool overflow = false;  // the body grew past the limit it was read with
  std::string cause;
};

// Where a request's body comes from. The connection reads the body only when
// a route asks for it, after the token guard has admitted the request.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The declared length of the body, when the request declares one.
  [[nodiscard]] virtual std::optional<std::uint64_t> declared_length() const = 0;
  // Reads the whole body, refusing one longer than `limit` bytes.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::string, BodyReadFailure>> read(
      std::uint64_t limit) = 0;
};

// One request in flight, as layers and handlers see it.
class Request {
 public:
  Request(const RequestHead& head, std::optional<boost::asio::ip::address> peer, BodySource& body)
      : head_(head), peer_(std::move(peer)), body_(body) {
    const std::string_view target = head_.target();
    path_ = target.substr(0, target.find('?'));
  }

  [[nodiscard]] const RequestHead& head() const noexcept { return head_; }
  [[nodiscard]] boost::beast::http::verb method() const noexcept { return head_.method(); }
  // The target without its query string.
  [[nodiscard]] std::string_view path() const noexcept { return path_; }

  // The first occurrence of a header, its name matched without letter case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
    const auto found = head_.find(name);
    if (found == head_.end()) return std::nullopt;
    return found->value();
  }

  // The address of the connection's remote end, when the server knows it.
  [[nodiscard]] const std::optional<boost::asio::ip::address>& peer() const noexcept { return peer_; }

  [[nodiscard]] BodySource& body() noexcept { return body_; }

  // The part of the path that a pattern route captured, percent-decoded.
  [[nodiscard]] std::string_view parameter() const noexcept { return parameter_; }
  void set_parameter(std::string value) { parameter_ = std::move(value); }

 private:
  const RequestHead& head_;
  std::optional<boost::asio::ip::address> peer_;
  BodySource& body_;
  std::string_view path_;
  std::string parameter_;
};

}  // namespace stowbox::http
