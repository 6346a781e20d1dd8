#include "routes/auth.hpp"

// Placeholders until the login routes land.
namespace stowbox::routes::auth {

http::Response auth(const http::Request&, const models::auth::AuthRequest&, stores::auth::AuthStore&) {
  return http::error(models::errors::AuthError::InvalidCredentials);
}
http::Response check_auth(const http::Request&, stores::auth::AuthStore&) { return http::empty(501); }
http::Response delete_token(const http::Request&, stores::auth::AuthStore&) { return http::empty(501); }

}  // namespace stowbox::routes::auth
