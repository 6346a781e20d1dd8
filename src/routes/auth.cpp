/*
 * Handles login, token check and logout against the shared AuthStore. Each handler takes the store
 * lock first and the token map lock only inside Session calls, the order the store requires; a
 * broken lock or an unreadable token becomes an AuthError response. Login compares credentials in
 * constant time, draws a fresh random token, stores it with its expiry and returns both.
 */
#include "routes/auth.hpp"

#include <boost/json/value_from.hpp>

#include "middleware/auth.hpp"
#include "utils/log.hpp"
#include "utils/random.hpp"

namespace stowbox::routes::auth {
namespace {

using models::errors::AuthError;
using models::errors::to_auth_error;

// Looked up once, on first use, and kept for later calls.
spdlog::logger& logger() {
  static spdlog::logger& instance = log::get("stowbox::routes::auth");
  return instance;
}

}  // namespace

bool constant_time_equal(std::string_view offered, std::string_view expected) noexcept {
  // Nonzero whenever the sizes differ, e.g. 2 ^ 3 = 1 for "ab" against "abc".
  std::size_t length_difference = offered.size() ^ expected.size();
  unsigned char byte_difference = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    // Past the end of expected a zero byte stands in, so the loop still covers all of offered.
    const auto theirs = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
    byte_difference |= static_cast<unsigned char>(static_cast<unsigned char>(offered[i]) ^ theirs);
    // Keeps the compiler from ending the loop once a difference is known.
    __asm__ volatile("" : "+r"(byte_difference));
  }
  // Bitwise & evaluates both tests without a branch between them.
  return (length_difference == 0) & (byte_difference == 0);
}

http::Response auth(const http::Request& request, const models::auth::AuthRequest& body,
                    stores::auth::AuthStore& store) {
  auto session = store.lock();
  if (!session) return http::error(to_auth_error(session.error()));

  // Both comparisons always run, so the time does not tell which one failed.
  const bool username_matches = constant_time_equal(body.username, session->username());
  const std::optional<std::string>& password = session->password();
  // With no password configured the comparison is skipped and the login fails.
  const bool password_matches = password.has_value() && constant_time_equal(body.password, *password);
  // `&` rather than `&&`, so neither result cuts the other short.
  if (!(username_matches & password_matches)) {
    if (const auto& peer = request.peer()) logger().warn("Invalid authentication attempt from: {}", peer->to_string());
    return http::error(AuthError::InvalidCredentials);
  }

  // Uniqueness check and insertion both happen under the store lock, so no
  // other login can slip the same token in between.
  std::string token;
  // Draws again only when the new token is already held.
  for (;;) {
    token = utils::create_random_string(token_alphabet, token_length);
    const auto held = session->get_token_expiry(token);
    if (!held) return http::error(to_auth_error(held.error()));
    if (!*held) break;
  }
  // Expiry is login time plus 18000 seconds, five hours.
  const stores::auth::Instant expiry = store.now() + stores::auth::token_lifetime;
  {
    // The writer holds the map lock only for this block; the session, and so the store lock, lasts
    // until the function returns.
    auto writer = session->write_tokens();
    if (!writer) return http::error(to_auth_error(writer.error()));
    // Cannot fail: the draw above found the token absent and the store lock
    // has been held since.
    (void)writer->insert(token, expiry);
  }

  if (const auto& peer = request.peer()) logger().info("Successful authentication attempt from: {}", peer->to_string());
  return http::json(boost::json::value_from(
      models::auth::TokenDataResponse{std::move(token), stores::auth::to_epoch_milliseconds(expiry)}));
}

http::Response check_auth(const http::Request& request, stores::auth::AuthStore& store) {
  const auto token = middleware::auth::read_token(request);
  if (!token) return http::error(token.error());

  // Copied out so that both locks are released before the response is built.
  std::optional<stores::auth::Instant> expiry;
  {
    auto session = store.lock();
    if (!session) return http::error(to_auth_error(session.error()));
    auto held = session->get_token_expiry(*token);
    if (!held) return http::error(to_auth_error(held.error()));
    expiry = *held;
  }

  models::auth::CheckResponse answer;
  // Valid only says the store holds the token; the expiry is sent as stored, whether or not it has
  // passed.
  answer.valid = expiry.has_value();
  if (expiry) answer.expiry_time = stores::auth::to_epoch_milliseconds(*expiry);
  return http::json(boost::json::value_from(answer));
}

http::Response delete_token(const http::Request& request, stores::auth::AuthStore& store) {
  const auto token = middleware::auth::read_token(request);
  if (!token) return http::error(token.error());

  auto session = store.lock();
  if (!session) return http::error(to_auth_error(session.error()));
  // Also succeeds when the token was not held, so a repeated logout still answers null.
  if (auto removed = session->remove_token(*token); !removed) return http::error(to_auth_error(removed.error()));
  if (const auto& peer = request.peer()) logger().info("Deleted authentication token for {}", peer->to_string());
  return http::json_null();
}

}  // namespace stowbox::routes::auth
