#include "middleware/auth.hpp"

namespace stowbox::middleware::auth {

std::optional<http::Response> AuthMiddleware::check(const http::Request& request) const {
  if (!request.header("X-Token")) return http::error(models::errors::AuthError::MissingToken);
  return http::error(models::errors::AuthError::InvalidToken);
}

}  // namespace stowbox::middleware::auth
