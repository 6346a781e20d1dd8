/*
 * Tests BreakableLock over std::shared_mutex. Exclusive and shared guards leave it whole when
 * their section exits normally. An exception leaving either kind of section breaks it, after which
 * both lock calls return ServerError. A guard used in a destructor during unrelated unwinding does
 * not break it, and a moved guard still breaks the lock it came from.
 */
#include "stores/breakable_lock.hpp"

#include <shared_mutex>
#include <stdexcept>

#include <gtest/gtest.h>

namespace stowbox::stores {
namespace {

using Lock = BreakableLock<std::shared_mutex>;

TEST(BreakableLock, LeavingNormallyKeepsItWhole) {
  Lock lock;
  { auto guard = lock.lock(); }
  { auto guard = lock.lock_shared(); }
  EXPECT_FALSE(lock.broken());
  EXPECT_TRUE(lock.lock());
}

TEST(BreakableLock, AnExceptionLeavingEitherModeBreaksIt) {
  for (const bool shared : {false, true}) {
    Lock lock;
    try {
      if (shared) {
        auto guard = lock.lock_shared();
        throw std::runtime_error("failed in a shared section");
      } else {
        auto guard = lock.lock();
        throw std::runtime_error("failed in an exclusive section");
      }
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.broken()) << "shared: " << shared;
    EXPECT_EQ(lock.lock().error(), models::errors::GenericError::ServerError);
    EXPECT_EQ(lock.lock_shared().error(), models::errors::GenericError::ServerError);
  }
}

// A section that starts and ends normally while another exception is already
// on its way (here: in a destructor run by the unwinding) did not fail.
TEST(BreakableLock, ASectionInsideUnwindingIsNotAFailure) {
  Lock lock;
  struct UsesLockWhenDestroyed {
    Lock& lock;
    // This guard is taken and released while the unrelated exception is already in flight.
    ~UsesLockWhenDestroyed() { auto guard = lock.lock(); }
  };
  try {
    UsesLockWhenDestroyed user{lock};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.broken());
}

TEST(BreakableLock, AMovedGuardStillBreaksTheLockItHolds) {
  Lock lock;
  try {
    auto taken = lock.lock();
    // The exception leaves the scope of the moved-to guard, not the original one.
    auto moved = std::move(*taken);
    throw std::runtime_error("failed after the move");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.broken());
}

}  // namespace
}  // namespace stowbox::stores
