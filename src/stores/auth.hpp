#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "models/errors.hpp"
#include "stores/breakable_lock.hpp"

namespace stowbox::stores::auth {

// Wall-clock instants: expiries are calendar times that clients see.
using Instant = std::chrono::system_clock::time_point;

// How long a token stays valid after its login; never renewed.
inline constexpr std::chrono::seconds token_lifetime{18000};

// The wall clock, behind an interface so that tests can set the time.
// Implementations are called from every worker thread at once.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant now() const = 0;
};

// The system's real-time clock.
[[nodiscard]] std::shared_ptr<const Clock> system_clock();

// An instant as clients see it: milliseconds since the Unix epoch, whole
// seconds times 1000 plus the nanoseconds divided by 1 000 000 with the
// remainder dropped. Instants before the epoch give 0.
[[nodiscard]] std::uint64_t to_epoch_milliseconds(Instant instant) noexcept;

// Hashes std::string and std::string_view alike, so that a header value can
// be looked up without copying it.
struct TokenHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Token text to expiry instant.
using TokenMap = std::unordered_map<std::string, Instant, TokenHash, std::equal_to<>>;

// The one token store of the process: the configured credentials and every
// token issued since start, shared by all workers.
//
// Lock order: the store lock (taken by `lock()`) first, the token map lock
// (taken inside the `Session` operations) second; the map lock is never held
// while waiting for the store lock. Holders do only in-memory work (comparison,
// random draws, look-up, insertion, removal, one log line) under either lock.
// Each lock is broken for good when an exception leaves a section that holds
// it; every later attempt to take it answers `GenericError`.
class AuthStore {
 public:
  class Session;
  class TokenWriter;

  AuthStore(std::string username, std::optional<std::string> password,
            std::shared_ptr<const Clock> clock = system_clock());

  // Takes the store lock. Everything the store offers goes through the
  // returned session, which releases the lock when it goes.
  [[nodiscard]] std::expected<Session, models::errors::GenericError> lock();

  // The current wall-clock time; needs no lock.
  [[nodiscard]] Instant now() const { return clock_->now(); }

  // A copy of the token map, taken even when a lock is broken, to show in
  // tests that a failure changed nothing. Never used to serve a request.
  [[nodiscard]] TokenMap tokens_for_inspection();

 private:
  using StoreLock = BreakableLock<std::mutex>;
  using MapLock = BreakableLock<std::shared_mutex>;

  StoreLock store_lock_;
  MapLock map_lock_;
  TokenMap tokens_;
  const std::string username_;
  const std::optional<std::string> password_;
  const std::shared_ptr<const Clock> clock_;
};

// The store lock held: the credentials and the token map operations.
class AuthStore::Session {
 public:
  // The configured user name and password; no password means none was
  // configured and no login can succeed.
  [[nodiscard]] const std::string& username() const noexcept { return store_->username_; }
  [[nodiscard]] const std::optional<std::string>& password() const noexcept { return store_->password_; }

  // The expiry of `token`, or nothing when the store does not hold it. Past
  // expiries are returned as they are: comparing with the clock is the
  // caller's business. Takes the map lock shared.
  [[nodiscard]] std::expected<std::optional<Instant>, models::errors::GenericError> get_token_expiry(
      std::string_view token) const;

  // Forgets `token`; forgetting a token the store does not hold succeeds.
  // Takes the map lock exclusively.
  [[nodiscard]] std::expected<void, models::errors::GenericError> remove_token(std::string_view token);

  // Takes the map lock exclusively, for the login handler's insertion.
  [[nodiscard]] std::expected<TokenWriter, models::errors::GenericError> write_tokens();

 private:
  friend class AuthStore;
  Session(AuthStore& store, StoreLock::ExclusiveGuard guard) : store_(&store), guard_(std::move(guard)) {}

  AuthStore* store_;
  StoreLock::ExclusiveGuard guard_;
};

// The token map lock held exclusively.
class AuthStore::TokenWriter {
 public:
  // Adds a token; returns false and changes nothing when the store already
  // holds it, since entries are never replaced.
  [[nodiscard]] bool insert(std::string token, Instant expiry) {
    return tokens_->try_emplace(std::move(token), expiry).second;
  }

 private:
  friend class Session;
  TokenWriter(TokenMap& tokens, MapLock::ExclusiveGuard guard) : tokens_(&tokens), guard_(std::move(guard)) {}

  TokenMap* tokens_;
  MapLock::ExclusiveGuard guard_;
};

}  // namespace stowbox::stores::auth
