#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>

#include "http/request.hpp"
#include "http/response.hpp"

namespace stowbox::http {

using Handler = std::function<boost::asio::awaitable<Response>(Request&)>;

// Checks a request before it reaches a guarded route: nothing to let it
// through, or the refusal to answer with. It runs before any body is read.
using Guard = std::function<std::optional<Response>(const Request&)>;

enum class Access { Open, Guarded };

// One row of the route table. `path` is the full path, or a prefix followed
// by a tail pattern such as "{filename:.*}" that captures the rest of the path.
struct Route {
  boost::beast::http::verb method;
  std::string path;
  Access access;
  Handler handler;
};

// Dispatches by the route table: requests inside the scope prefix try its open
// routes first, then pass the guard into its guarded routes; requests outside
// the scope try the routes outside it. No match is a 404 with an empty body.
class Router {
 public:
  Router(std::string scope_prefix, std::vector<Route> routes, Guard guard);

  [[nodiscard]] boost::asio::awaitable<Response> dispatch(Request& request) const;

 private:
  [[nodiscard]] bool in_scope(std::string_view path) const noexcept;
  [[nodiscard]] const Route* find(Request& request, bool scoped, Access access) const;

  std::string scope_prefix_;
  std::vector<Route> routes_;
  Guard guard_;
};

// Decodes %XX escapes; a malformed escape is kept as it stands.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace stowbox::http
