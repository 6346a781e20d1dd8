/*
 * Checks the X-Token header against the token store. read_token screens the raw value, admit looks
 * up the token's expiry under the store's lock and deletes a token found expired, and check turns
 * a refusal into the error response the router sends back.
 */
#include "middleware/auth.hpp"

namespace stowbox::middleware::auth {

using models::errors::AuthError;
using models::errors::to_auth_error;

std::expected<std::string_view, AuthError> read_token(const http::Request& request) {
  const auto value = request.header("X-Token");
  if (!value) return std::unexpected(AuthError::MissingToken);
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is the only control byte accepted. A value holding DEL (127) or any byte of 128 and
    // above is refused.
    if ((byte < 32 || byte > 126) && byte != '\t') return std::unexpected(AuthError::GenericError);
  }
  return *value;
}

std::expected<void, AuthError> AuthMiddleware::admit(const http::Request& request) const {
  const auto token = read_token(request);
  if (!token) return std::unexpected(token.error());

  auto session = store_->lock();
  if (!session) return std::unexpected(to_auth_error(session.error()));
  const auto expiry = session->get_token_expiry(*token);
  if (!expiry) return std::unexpected(to_auth_error(expiry.error()));
  // The lookup itself succeeded but found no such token.
  if (!*expiry) return std::unexpected(AuthError::InvalidToken);

  // Valid while the clock is strictly before the expiry.
  if (store_->now() < **expiry) return {};

  // Removal happens while the lock is still held. If it fails, that store error is returned
  // instead of InvalidToken.
  if (auto removed = session->remove_token(*token); !removed) return std::unexpected(to_auth_error(removed.error()));
  return std::unexpected(AuthError::InvalidToken);
}

std::optional<http::Response> AuthMiddleware::check(const http::Request& request) const {
  if (auto admitted = admit(request); !admitted) return http::error(admitted.error());
  return std::nullopt;
}

}  // namespace stowbox::middleware::auth
