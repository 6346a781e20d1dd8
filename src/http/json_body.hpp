#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include "http/request.hpp"
#include "http/response.hpp"

namespace stowbox::http {

// Largest JSON body a route accepts, counted on the decoded bytes.
inline constexpr std::uint64_t json_body_limit = 2 * 1024 * 1024;

// True for a Content-Type whose subtype is json or ends in +json.
[[nodiscard]] bool is_json_content_type(std::string_view content_type) noexcept;

// Reads a request's JSON body: the content type first, then the declared
// length (refused before a byte of the body is read), then the body itself
// with the limit counted on the decoded bytes, then the parse. Any refusal
// comes back as the response to send.
[[nodiscard]] boost::asio::awaitable<std::expected<boost::json::value, Response>> read_json_body(Request& request);

// The 400 for a body that parsed but does not fit the route's request type.
[[nodiscard]] Response deserialize_refusal(std::string_view description);

// Reads the body and converts it into `T` with its non-throwing conversion.
template <class T>
[[nodiscard]] boost::asio::awaitable<std::expected<T, Response>> read_json(Request& request) {
  auto value = co_await read_json_body(request);
  if (!value) co_return std::unexpected(std::move(value.error()));
  auto decoded = boost::json::try_value_to<T>(*value);
  if (!decoded) co_return std::unexpected(deserialize_refusal(decoded.error().message()));
  co_return std::move(*decoded);
}

}  // namespace stowbox::http
