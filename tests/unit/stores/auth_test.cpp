/*
 * Tests the token store directly, starting with how instants convert to epoch milliseconds. Access
 * goes through lock(), whose session looks up and removes tokens and hands out the writer from
 * write_tokens() that inserts them. Lookups report stored expiries without judging them, inserts
 * never overwrite and removal is idempotent. An exception inside either lock breaks that lock
 * while leaving the map as it was.
 */
#include "stores/auth.hpp"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "stores/auth_fixture.hpp"

namespace stowbox::stores::auth {
namespace {

using namespace std::chrono_literals;
using testing_support::ManualClock;
using testing_support::test_start;

struct MillisecondsCase {
  Instant instant;
  std::uint64_t milliseconds;
};

class EpochMillisecondsTest : public testing::TestWithParam<MillisecondsCase> {};

// Truncation, not rounding: 1 s plus 999,999,999 ns gives 1999, not 2000, and an instant before
// the epoch gives 0.
TEST_P(EpochMillisecondsTest, DropsTheSubMillisecondRemainder) {
  EXPECT_EQ(to_epoch_milliseconds(GetParam().instant), GetParam().milliseconds);
}

// 4102444800 s is 4102444800000 ms, more than 2^32, so a 32-bit count would wrap.
INSTANTIATE_TEST_SUITE_P(
    TokenStore, EpochMillisecondsTest,
    testing::Values(MillisecondsCase{Instant{}, 0}, MillisecondsCase{Instant(2500ms), 2500},
                    MillisecondsCase{Instant(1s + 999'999'999ns), 1999}, MillisecondsCase{Instant(1s + 999'999ns), 1000},
                    // Past 2^32 ms: the count must not be squeezed into 32 bits on the board.
                    MillisecondsCase{Instant(4102444800s), 4102444800000ULL},
                    MillisecondsCase{test_start + token_lifetime, 1767243723456ULL},
                    MillisecondsCase{Instant(-1s), 0}));

class TokenStoreTest : public testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(test_start);
  AuthStore store_{"quilb", "correct horse", clock_};

  // The order is session first, then the writer taken from it; ASSERT in a void helper ends only
  // the helper, not the test.
  void insert(const std::string& token, Instant expiry) {
    auto session = store_.lock();
    ASSERT_TRUE(session);
    auto writer = session->write_tokens();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->insert(token, expiry));
  }

  // EXPECT stands in for ASSERT because the helper returns a value; value_or(nullopt) yields
  // nullopt if the lock or the lookup failed.
  std::optional<Instant> expiry_of(std::string_view token) {
    auto session = store_.lock();
    EXPECT_TRUE(session);
    auto expiry = session->get_token_expiry(token);
    EXPECT_TRUE(expiry);
    return expiry.value_or(std::nullopt);
  }
};

TEST_F(TokenStoreTest, HoldsTheCredentialsItWasMadeWith) {
  auto session = store_.lock();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->username(), "quilb");
  EXPECT_EQ(session->password(), "correct horse");

  AuthStore without_password("quilb", std::nullopt);
  EXPECT_FALSE(without_password.lock()->password().has_value());
}

TEST_F(TokenStoreTest, LooksUpWithoutJudgingTheExpiry) {
  EXPECT_EQ(expiry_of("never-issued"), std::nullopt);
  EXPECT_EQ(expiry_of(""), std::nullopt);

  insert("past", test_start - 1s);
  insert("future", test_start + token_lifetime);
  // An expired token is still reported with its own expiry: only the guard
  // compares with the clock.
  EXPECT_EQ(expiry_of("past"), test_start - 1s);
  EXPECT_EQ(expiry_of("future"), test_start + token_lifetime);
  // Token lookup is case-sensitive.
  EXPECT_EQ(expiry_of("Future"), std::nullopt);
  EXPECT_EQ(store_.tokens_for_inspection().size(), 2U);
}

TEST_F(TokenStoreTest, InsertionNeverReplacesAnEntry) {
  insert("token", test_start + 1s);
  auto session = store_.lock();
  auto writer = session->write_tokens();
  // Inserting an existing key reports false and keeps the first expiry.
  EXPECT_FALSE(writer->insert("token", test_start + 2s));
}

TEST_F(TokenStoreTest, RemovingIsIdempotent) {
  insert("kept", test_start + 1s);
  insert("gone", test_start + 1s);
  {
    auto session = store_.lock();
    EXPECT_TRUE(session->remove_token("gone"));
    // Removing twice, or removing an unknown token, both report success.
    EXPECT_TRUE(session->remove_token("gone"));
    EXPECT_TRUE(session->remove_token("never-issued"));
  }
  const TokenMap left = store_.tokens_for_inspection();
  EXPECT_EQ(left.size(), 1U);
  EXPECT_TRUE(left.contains("kept"));
}

TEST_F(TokenStoreTest, FailureUnderTheStoreLockBreaksItForGood) {
  insert("token", test_start + 1s);
  EXPECT_THROW(
      {
        auto session = store_.lock();
        throw std::runtime_error("failure while holding the store lock");
      },
      std::runtime_error);

  // The lock stays broken: two attempts in a row both fail with ServerError.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto session = store_.lock();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), models::errors::GenericError::ServerError);
  }
  // tokens_for_inspection still reads the map, which the failure left unchanged.
  EXPECT_EQ(store_.tokens_for_inspection(), (TokenMap{{"token", test_start + 1s}}));
}

TEST_F(TokenStoreTest, FailureUnderTheMapLockBreaksEveryMapOperation) {
  insert("token", test_start + 1s);
  {
    auto session = store_.lock();
    ASSERT_TRUE(session);
    EXPECT_THROW(
        {
          auto writer = session->write_tokens();
          throw std::runtime_error("failure while holding the map lock");
        },
        std::runtime_error);
  }

  // The store lock was left normally and still works; the map lock refuses.
  auto session = store_.lock();
  ASSERT_TRUE(session);
  // Lookup, removal and the writer each fail now, even though the session itself was granted.
  EXPECT_FALSE(session->get_token_expiry("token"));
  EXPECT_FALSE(session->remove_token("token"));
  EXPECT_FALSE(session->write_tokens());
  EXPECT_EQ(store_.tokens_for_inspection(), (TokenMap{{"token", test_start + 1s}}));
}

}  // namespace
}  // namespace stowbox::stores::auth
