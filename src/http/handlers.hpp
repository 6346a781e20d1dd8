#pragma once

#include <utility>

#include "http/json_body.hpp"
#include "http/router.hpp"

namespace stowbox::http {

// Adapts a function that answers from the request head alone:
// Response function(const Request&).
template <class Function>
[[nodiscard]] Handler plain(Function function) {
  return [function = std::move(function)](Request& request) -> boost::asio::awaitable<Response> {
    co_return function(std::as_const(request));
  };
}

// Adapts a function that needs the request's JSON body converted into `Body`:
// Response function(const Request&, const Body&). The body reader answers
// refused bodies itself; the function then never runs.
template <class Body, class Function>
[[nodiscard]] Handler with_json(Function function) {
  return [function = std::move(function)](Request& request) -> boost::asio::awaitable<Response> {
    auto body = co_await read_json<Body>(request);
    if (!body) co_return std::move(body.error());
    co_return function(std::as_const(request), *body);
  };
}

}  // namespace stowbox::http
