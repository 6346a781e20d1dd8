#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "http/request.hpp"
#include "http/response.hpp"
#include "models/errors.hpp"
#include "stores/auth.hpp"

namespace stowbox::middleware::auth {

// The token in a request's X-Token header: the first occurrence, its name
// matched without letter case. Absent: `MissingToken`. A value with a byte
// outside visible ASCII (32 to 126) and the tab: `GenericError`. An empty
// value is a token like any other, one the store never holds.
[[nodiscard]] std::expected<std::string_view, models::errors::AuthError> read_token(const http::Request& request);

// The token guard in front of the protected routes: only a request with a
// token that the store holds and whose expiry lies strictly in the future
// gets through. A token presented at or after its expiry is removed.
class AuthMiddleware {
 public:
  explicit AuthMiddleware(std::shared_ptr<stores::auth::AuthStore> store) : store_(std::move(store)) {}

  // Nothing to let the request through, or the refusal to answer with. The
  // store lock is released before this returns, so the protected handler
  // never runs under it.
  [[nodiscard]] std::optional<http::Response> check(const http::Request& request) const;

  // The same decision as a value.
  [[nodiscard]] std::expected<void, models::errors::AuthError> admit(const http::Request& request) const;

 private:
  std::shared_ptr<stores::auth::AuthStore> store_;
};

}  // namespace stowbox::middleware::auth
