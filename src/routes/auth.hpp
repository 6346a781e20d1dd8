#pragma once

#include "http/request.hpp"
#include "http/response.hpp"
#include "models/auth.hpp"
#include "stores/auth.hpp"

namespace stowbox::routes::auth {

// POST /api/auth: logs in and issues a token.
[[nodiscard]] http::Response auth(const http::Request& request, const models::auth::AuthRequest& body,
                                  stores::auth::AuthStore& store);
// GET /api/auth: tells whether the store holds the token in X-Token.
[[nodiscard]] http::Response check_auth(const http::Request& request, stores::auth::AuthStore& store);
// DELETE /api/auth: forgets the token in X-Token.
[[nodiscard]] http::Response delete_token(const http::Request& request, stores::auth::AuthStore& store);

}  // namespace stowbox::routes::auth
