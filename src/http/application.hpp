#pragma once

#include <boost/asio/awaitable.hpp>

#include "http/router.hpp"

namespace stowbox::http {

// What one worker serves: the cross-origin layer around the route table.
// Every worker owns its own copy; nothing in it is shared between threads
// except what the handlers captured on purpose (the token store).
class Application {
 public:
  explicit Application(Router router) : router_(std::move(router)) {}

  [[nodiscard]] boost::asio::awaitable<Response> handle(Request& request) const;

 private:
  Router router_;
};

}  // namespace stowbox::http
