/*
 * Tests AuthMiddleware. It admits a request only when its X-Token header names a token held in the
 * shared AuthStore and the store's clock is still before that token's expiry. Each test gets a
 * ManualClock starting at test_start, a store built on it and a guard sharing the store. SetUp
 * inserts "valid-token" through a store session's write access. admit returns expected<void,
 * AuthError>, while check turns a refusal into an error response.
 */
#include "middleware/auth.hpp"

#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "stores/auth_fixture.hpp"

namespace stowbox::middleware::auth {
namespace {

using namespace std::chrono_literals;
using models::errors::AuthError;
using stores::auth::AuthStore;
using stores::auth::Instant;
using testing_support::ManualClock;
using testing_support::RequestFixture;
using testing_support::test_start;

constexpr Instant expiry = test_start + stores::auth::token_lifetime;

class GuardTest : public testing::Test {
 protected:
  void SetUp() override {
    auto session = store_->lock();
    // insert reports true for a token the map did not yet hold.
    ASSERT_TRUE(session->write_tokens()->insert("valid-token", expiry));
  }

  std::expected<void, AuthError> admit(RequestFixture fixture) { return guard_.admit(fixture.request()); }
  std::expected<void, AuthError> admit_token(std::string_view token) { return admit(RequestFixture().token(token)); }
  // Reads the store directly, bypassing the guard, so tests can see whether a presentation removed
  // the token.
  bool held(std::string_view token) { return store_->tokens_for_inspection().contains(token); }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(test_start);
  std::shared_ptr<AuthStore> store_ = std::make_shared<AuthStore>("quilb", "correct horse", clock_);
  AuthMiddleware guard_{store_};
};

struct BoundaryCase {
  Instant::duration from_expiry;
  bool admitted;
};

class GuardBoundaryTest : public GuardTest, public testing::WithParamInterface<BoundaryCase> {};

// A token is admitted only while now < expiry. At exactly the expiry (0ns) it is refused, removed
// and from then on unknown.
TEST_P(GuardBoundaryTest, AdmitsOnlyStrictlyBeforeTheExpiry) {
  clock_->set(expiry + GetParam().from_expiry);
  const auto admitted = admit_token("valid-token");
  if (GetParam().admitted) {
    EXPECT_TRUE(admitted);
    EXPECT_TRUE(held("valid-token"));
  } else {
    ASSERT_FALSE(admitted);
    EXPECT_EQ(admitted.error(), AuthError::InvalidToken);
    // The first late presentation removes the token; later ones meet a
    // token the store does not hold.
    EXPECT_FALSE(held("valid-token"));
    EXPECT_EQ(admit_token("valid-token").error(), AuthError::InvalidToken);
  }
}

// The offsets run from the moment of issue (-token_lifetime) to a day after expiry, with
// nanosecond steps on either side of the boundary.
INSTANTIATE_TEST_SUITE_P(TokenGuard, GuardBoundaryTest,
                         testing::Values(BoundaryCase{-stores::auth::token_lifetime, true}, BoundaryCase{-1ms, true},
                                         BoundaryCase{-1ns, true}, BoundaryCase{0ns, false},
                                         BoundaryCase{1ns, false}, BoundaryCase{1ms, false},
                                         BoundaryCase{24h, false}));

TEST_F(GuardTest, UseDoesNotMoveTheExpiry) {
  // Successful uses at 4h, 1h and 1ms before expiry do not extend the token, which is still
  // refused at the original expiry.
  for (const Instant::duration before : {Instant::duration(-4h), Instant::duration(-1h), Instant::duration(-1ms)}) {
    clock_->set(expiry + before);
    ASSERT_TRUE(admit_token("valid-token"));
  }
  clock_->set(expiry);
  EXPECT_EQ(admit_token("valid-token").error(), AuthError::InvalidToken);
}

struct HeaderCase {
  std::string_view name;
  std::optional<std::string_view> value;
  std::optional<AuthError> refusal;
};

class GuardHeaderTest : public GuardTest, public testing::WithParamInterface<HeaderCase> {};

// The header name is matched in any case. An absent header, or one with a different name, is
// MissingToken. An empty value, a different letter case or an embedded tab is InvalidToken, since
// tokens compare exactly. DEL, other control bytes and non-ASCII bytes give GenericError. The
// clock stays at test_start, so the stored token survives every case.
TEST_P(GuardHeaderTest, ReadsTheTokenHeader) {
  RequestFixture fixture;
  if (GetParam().value) fixture.header(GetParam().name, *GetParam().value);
  const auto admitted = admit(fixture);
  if (!GetParam().refusal) {
    EXPECT_TRUE(admitted);
  } else {
    ASSERT_FALSE(admitted);
    EXPECT_EQ(admitted.error(), *GetParam().refusal);
  }
  EXPECT_TRUE(held("valid-token"));
}

INSTANTIATE_TEST_SUITE_P(
    TokenGuard, GuardHeaderTest,
    testing::Values(HeaderCase{"X-Token", "valid-token", std::nullopt}, HeaderCase{"x-token", "valid-token", std::nullopt},
                    HeaderCase{"X-TOKEN", "valid-token", std::nullopt},
                    HeaderCase{"X-Token", std::nullopt, AuthError::MissingToken},
                    HeaderCase{"X-Token-Other", "valid-token", AuthError::MissingToken},
                    HeaderCase{"X-Token", "", AuthError::InvalidToken},
                    HeaderCase{"X-Token", "VALID-TOKEN", AuthError::InvalidToken},
                    HeaderCase{"X-Token", "valid\ttoken", AuthError::InvalidToken},
                    HeaderCase{"X-Token", "valid\x7ftoken", AuthError::GenericError},
                    HeaderCase{"X-Token", "valid-token\x01", AuthError::GenericError},
                    HeaderCase{"X-Token", "t\xc3\xa9st", AuthError::GenericError}));

TEST_F(GuardTest, TheFirstOfSeveralHeadersCounts) {
  // Only the first X-Token header is consulted, and later duplicates are ignored in both
  // directions.
  EXPECT_TRUE(admit(RequestFixture().token("valid-token").header("x-token", "other")));
  EXPECT_EQ(admit(RequestFixture().token("other").header("x-token", "valid-token")).error(), AuthError::InvalidToken);
}

TEST_F(GuardTest, RefusesAsAnErrorResponse) {
  RequestFixture fixture;
  // check yields a response only on refusal: 400 "missing token" here, and nullopt for a valid
  // token.
  const auto refusal = guard_.check(fixture.request());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->message.result_int(), 400U);
  EXPECT_EQ(refusal->message.body().view(), "missing token");

  RequestFixture valid;
  valid.token("valid-token");
  EXPECT_FALSE(guard_.check(valid.request()));
}

TEST_F(GuardTest, ABrokenLockRefusesWithServerErrorAndKeepsTheToken) {
  // Runs twice: once with an exception escaping while the tokens write access is held, and once
  // with an exception escaping while only the store session is held. Either way check must answer
  // 500 "internal server error" and leave the store untouched.
  for (const bool map_lock : {false, true}) {
    SCOPED_TRACE(map_lock ? "map lock" : "store lock");
    auto store = std::make_shared<AuthStore>("quilb", "correct horse", clock_);
    {
      auto session = store->lock();
      // The token expired a second before test_start, so a guard that could reach the map would
      // remove it.
      ASSERT_TRUE(session->write_tokens()->insert("expired", test_start - 1s));
      try {
        if (map_lock) {
          // The exception is thrown and caught inside the session scope, so only the tokens write
          // access is left by exception.
          auto writer = session->write_tokens();
          throw std::runtime_error("failure under the map lock");
        }
      } catch (const std::runtime_error&) {
      }
    }
    if (!map_lock) {
      try {
        auto session = store->lock();
        throw std::runtime_error("failure under the store lock");
      } catch (const std::runtime_error&) {
      }
    }
    const AuthMiddleware guard(store);
    RequestFixture fixture;
    fixture.token("expired");
    const auto refusal = guard.check(fixture.request());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message.result_int(), 500U);
    EXPECT_EQ(refusal->message.body().view(), "internal server error");
    // An expired token would have been removed by a working guard.
    EXPECT_TRUE(store->tokens_for_inspection().contains("expired"));
  }
}

}  // namespace
}  // namespace stowbox::middleware::auth
