/*
 * Implements the token store: the real clock, the conversion of instants to client milliseconds,
 * and the Session operations. Each operation first takes the map lock through BreakableLock and
 * refuses with GenericError when it is broken; look-ups take it shared, removal and writes
 * exclusively.
 */
#include "stores/auth.hpp"

namespace stowbox::stores::auth {
namespace {

class SystemClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::shared_ptr<const Clock> system_clock() {
  // One clock object shared by every store built with the default.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

std::uint64_t to_epoch_milliseconds(Instant instant) noexcept {
  using namespace std::chrono;
  const auto since_epoch = instant.time_since_epoch();
  // Instants before 1970 clamp to 0 so the unsigned result never wraps.
  if (since_epoch < decltype(since_epoch)::zero()) return 0;
  const auto whole_seconds = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - whole_seconds);
  // E.g. 1.5 s after the epoch gives 1 × 1000 + 500 000 000 / 1 000 000 = 1500, and 1 s plus 999
  // 900 ns gives 1000, the part below a millisecond dropped.
  return static_cast<std::uint64_t>(whole_seconds.count()) * 1000U +
         static_cast<std::uint64_t>(nanos.count()) / 1'000'000U;
}

AuthStore::AuthStore(std::string username, std::optional<std::string> password, std::shared_ptr<const Clock> clock)
    : username_(std::move(username)), password_(std::move(password)), clock_(std::move(clock)) {}

std::expected<AuthStore::Session, models::errors::GenericError> AuthStore::lock() {
  auto guard = store_lock_.lock();
  if (!guard) return std::unexpected(guard.error());
  // The guard moves into the session, so the store lock stays taken for the session's life.
  return Session(*this, std::move(*guard));
}

TokenMap AuthStore::tokens_for_inspection() {
  const auto lock = map_lock_.lock_for_inspection();
  // Copies the map while the inspection lock is held; this is never refused.
  return tokens_;
}

std::expected<std::optional<Instant>, models::errors::GenericError> AuthStore::Session::get_token_expiry(
    std::string_view token) const {
  const auto guard = store_->map_lock_.lock_shared();
  if (!guard) return std::unexpected(guard.error());
  const auto found = store_->tokens_.find(token);
  if (found == store_->tokens_.end()) return std::nullopt;
  return found->second;
}

std::expected<void, models::errors::GenericError> AuthStore::Session::remove_token(std::string_view token) {
  const auto guard = store_->map_lock_.lock();
  if (!guard) return std::unexpected(guard.error());
  if (const auto found = store_->tokens_.find(token); found != store_->tokens_.end()) store_->tokens_.erase(found);
  return {};
}

std::expected<AuthStore::TokenWriter, models::errors::GenericError> AuthStore::Session::write_tokens() {
  auto guard = store_->map_lock_.lock();
  if (!guard) return std::unexpected(guard.error());
  // The exclusive guard moves into the writer, so insertion happens while the map stays locked.
  return TokenWriter(store_->tokens_, std::move(*guard));
}

}  // namespace stowbox::stores::auth
