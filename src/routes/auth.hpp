#pragma once

#include <string_view>

#include "http/request.hpp"
#include "http/response.hpp"
#include "models/auth.hpp"
#include "stores/auth.hpp"

namespace stowbox::routes::auth {

// The 63 characters tokens are drawn from, the hyphen included.
inline constexpr std::string_view token_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
inline constexpr std::size_t token_length = 48;

// POST /api/auth: logs in and issues a token.
[[nodiscard]] http::Response auth(const http::Request& request, const models::auth::AuthRequest& body,
                                  stores::auth::AuthStore& store);
// GET /api/auth: tells whether the store holds the token in X-Token.
[[nodiscard]] http::Response check_auth(const http::Request& request, stores::auth::AuthStore& store);
// DELETE /api/auth: forgets the token in X-Token.
[[nodiscard]] http::Response delete_token(const http::Request& request, stores::auth::AuthStore& store);

// Byte equality whose running time depends only on the lengths, never on
// the bytes: every byte of `offered` is looked at, whatever came before.
[[nodiscard]] bool constant_time_equal(std::string_view offered, std::string_view expected) noexcept;

}  // namespace stowbox::routes::auth
