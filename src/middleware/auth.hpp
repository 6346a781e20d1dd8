#pragma once

#include <memory>
#include <optional>

#include "http/request.hpp"
#include "http/response.hpp"
#include "stores/auth.hpp"

namespace stowbox::middleware::auth {

// The token guard in front of the protected routes.
// (Placeholder until the token guard lands: it refuses every request.)
class AuthMiddleware {
 public:
  explicit AuthMiddleware(std::shared_ptr<stores::auth::AuthStore> store) : store_(std::move(store)) {}

  // Nothing to let the request through, or the refusal to answer with.
  [[nodiscard]] std::optional<http::Response> check(const http::Request& request) const;

 private:
  std::shared_ptr<stores::auth::AuthStore> store_;
};

}  // namespace stowbox::middleware::auth
