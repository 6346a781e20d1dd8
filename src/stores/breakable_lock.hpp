#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "models/errors.hpp"

namespace stowbox::stores {

// A mutex (or reader–writer mutex) that remembers a failed critical section:
// when an exception leaves a section while the lock is held, the lock is
// marked broken for good, and every later attempt to take it is refused.
// The data it protects may be half-changed at that point, so nobody may see
// it again.
template <class Mutex>
class BreakableLock {
 public:
  // Holds the lock; marks it broken when destroyed by an exception that was
  // thrown after the guard was made.
  template <class Lock>
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : lock_(std::move(other.lock_)),
          broken_(std::exchange(other.broken_, nullptr)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;

    // The flag is set before `lock_` is released (members are destroyed after
    // this body), so the next holder sees it.
    ~Guard() {
      if (broken_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
        broken_->store(true, std::memory_order_release);
      }
    }

   private:
    friend class BreakableLock;
    Guard(Lock lock, std::atomic<bool>& broken)
        : lock_(std::move(lock)), broken_(&broken), exceptions_at_entry_(std::uncaught_exceptions()) {}

    Lock lock_;
    std::atomic<bool>* broken_;
    int exceptions_at_entry_;
  };

  using ExclusiveGuard = Guard<std::unique_lock<Mutex>>;
  using SharedGuard = Guard<std::shared_lock<Mutex>>;

  // Waits for the lock; refuses when it is broken.
  [[nodiscard]] std::expected<ExclusiveGuard, models::errors::GenericError> lock() {
    std::unique_lock lock(mutex_);
    if (broken()) return std::unexpected(models::errors::GenericError::ServerError);
    return ExclusiveGuard(std::move(lock), broken_);
  }

  // Waits for the lock in shared mode; refuses when it is broken.
  [[nodiscard]] std::expected<SharedGuard, models::errors::GenericError> lock_shared()
    requires requires(Mutex& m) { m.lock_shared(); }
  {
    std::shared_lock lock(mutex_);
    if (broken()) return std::unexpected(models::errors::GenericError::ServerError);
    return SharedGuard(std::move(lock), broken_);
  }

  [[nodiscard]] bool broken() const noexcept { return broken_.load(std::memory_order_acquire); }

  // Takes the lock whether or not it is broken, to look at what it protects
  // after a failure (tests and diagnostics only; never to change it).
  [[nodiscard]] std::shared_lock<Mutex> lock_for_inspection()
    requires requires(Mutex& m) { m.lock_shared(); }
  {
    return std::shared_lock(mutex_);
  }

 private:
  Mutex mutex_;
  // Atomic because a shared holder may set it while other shared holders
  // read it.
  std::atomic<bool> broken_{false};
};

}  // namespace stowbox::stores
