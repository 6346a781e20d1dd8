/*
 * Tests the login, check and logout routes against an AuthStore made with a fixed username,
 * password and a manual clock. Login compares the credentials and stores a new 48-character token
 * with its expiry. Check reports what the store holds for the X-Token header without comparing it
 * with the clock. Logout removes that entry and answers JSON null. Further groups cover the
 * comparison helper, header parsing, 500 answers after a lock is broken by an exception, and a
 * multi-thread run that reconciles every issued token against the store.
 */
#include "routes/auth.hpp"

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <gtest/gtest.h>

#include "middleware/auth.hpp"
#include "stores/auth_fixture.hpp"

namespace stowbox::routes::auth {
namespace {

using namespace std::chrono_literals;
using models::auth::AuthRequest;
using stores::auth::AuthStore;
using testing_support::ManualClock;
using testing_support::RequestFixture;
using testing_support::test_start;

std::string body_of(const http::Response& response) { return std::string(response.message.body().view()); }
unsigned status_of(const http::Response& response) { return response.message.result_int(); }

// Pins the JSON key order, shows expiry_time holding the full unsigned 64-bit range, and shows it
// serialised as null when absent.
TEST(AuthRecords, KeepTheirKeyOrder) {
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(models::auth::TokenDataResponse{"abc", 1767243723456ULL})),
            R"({"token":"abc","expiry_time":1767243723456})");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(models::auth::CheckResponse{true, 18446744073709551615ULL})),
            R"({"valid":true,"expiry_time":18446744073709551615})");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(models::auth::CheckResponse{false, std::nullopt})),
            R"({"valid":false,"expiry_time":null})");
}

struct ComparisonCase {
  std::string_view offered;
  std::string_view expected;
  bool equal;
};

class ConstantTimeEqualTest : public testing::TestWithParam<ComparisonCase> {};

TEST_P(ConstantTimeEqualTest, AgreesWithByteEquality) {
  // Both argument orders are checked, so the result must not depend on which side is the longer or
  // the expected one.
  EXPECT_EQ(constant_time_equal(GetParam().offered, GetParam().expected), GetParam().equal);
  EXPECT_EQ(constant_time_equal(GetParam().expected, GetParam().offered), GetParam().equal);
}

// Cases cover equal texts, case and length differences, an empty side, a last-byte difference and
// bytes above 0x7f. The zero-padded case needs its explicit length of 14, because a view built
// from a plain literal would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Login, ConstantTimeEqualTest,
    testing::Values(ComparisonCase{"correct horse", "correct horse", true}, ComparisonCase{"", "", true},
                    ComparisonCase{"Correct horse", "correct horse", false},
                    ComparisonCase{"correct hors", "correct horse", false},
                    ComparisonCase{"correct horse ", "correct horse", false},
                    // A longer text whose extra bytes are zero must not pass
                    // for the shorter one.
                    ComparisonCase{std::string_view("correct horse\0", 14), "correct horse", false},
                    ComparisonCase{"", "correct horse", false}, ComparisonCase{"correct horsf", "correct horse", false},
                    ComparisonCase{"\xff\x80", "\xff\x80", true}, ComparisonCase{"\xff\x80", "\xff\x81", false}));

class LoginTest : public testing::Test {
 protected:
  // Each call builds a fresh request head; the default fixture has a loopback peer address and no
  // token header.
  http::Response login(std::string_view username, std::string_view password, RequestFixture fixture = {}) {
    return auth(fixture.request(), AuthRequest{std::string(username), std::string(password)}, *store_);
  }
  http::Response check(std::string_view token) {
    RequestFixture fixture;
    fixture.token(token);
    return check_auth(fixture.request(), *store_);
  }
  http::Response logout(std::string_view token) {
    RequestFixture fixture;
    fixture.token(token);
    return delete_token(fixture.request(), *store_);
  }
  // Reads the token from a successful login body; the parse or lookup throws if the body is not
  // JSON with a "token" string, so use it only on 200 answers.
  std::string token_of(const http::Response& response) {
    return std::string(boost::json::parse(body_of(response)).at("token").as_string());
  }

  // The clock starts at test_start and moves only when a test calls set, so expiries are exact;
  // the store shares it through this pointer.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(test_start);
  std::shared_ptr<AuthStore> store_ = std::make_shared<AuthStore>("quilb", "correct horse", clock_);
};

TEST_F(LoginTest, IssuesATokenValidForFiveHours) {
  const http::Response response = login("quilb", "correct horse");
  ASSERT_EQ(status_of(response), 200U) << body_of(response);
  EXPECT_EQ(response.message[boost::beast::http::field::content_type], "application/json");

  const std::string token = token_of(response);
  // 48 characters, every one of them from token_alphabet.
  ASSERT_EQ(token.size(), 48U);
  EXPECT_EQ(token.find_first_not_of(token_alphabet), std::string::npos);
  // The expiry is test_start truncated to milliseconds, 1767225723456, plus 18,000,000 ms (five
  // hours), giving 1767243723456.
  EXPECT_EQ(body_of(response), R"({"token":")" + token + R"(","expiry_time":1767243723456})");
  // The store holds exactly one entry, keyed by the returned token, whose expiry is the
  // untruncated instant; only the JSON drops the sub-millisecond part.
  EXPECT_EQ(store_->tokens_for_inspection(),
            (stores::auth::TokenMap{{token, test_start + stores::auth::token_lifetime}}));
}

TEST_F(LoginTest, TwoLoginsGiveTwoTokensBothValid) {
  const std::string first = token_of(login("quilb", "correct horse"));
  // Moving the clock one second makes the second expiry exactly 1000 ms later, 1767243724456,
  // which tells the two tokens apart in the check bodies.
  clock_->set(test_start + 1s);
  const std::string second = token_of(login("quilb", "correct horse"));
  EXPECT_NE(first, second);
  EXPECT_EQ(body_of(check(first)), R"({"valid":true,"expiry_time":1767243723456})");
  EXPECT_EQ(body_of(check(second)), R"({"valid":true,"expiry_time":1767243724456})");
}

struct CredentialCase {
  std::string_view username;
  std::string_view password;
};

class WrongCredentialsTest : public LoginTest, public testing::WithParamInterface<CredentialCase> {};

// Every refusal answers 401 with the same text and leaves the token map empty, whichever field was
// wrong.
TEST_P(WrongCredentialsTest, AreRefusedAndIssueNothing) {
  const http::Response response = login(GetParam().username, GetParam().password);
  EXPECT_EQ(status_of(response), 401U);
  EXPECT_EQ(body_of(response), "invalid credentials");
  EXPECT_TRUE(store_->tokens_for_inspection().empty());
}

// Cases vary case, surrounding spaces, truncation and emptiness, and swap the fields; each differs
// from the stored pair in at least one byte.
INSTANTIATE_TEST_SUITE_P(Login, WrongCredentialsTest,
                         testing::Values(CredentialCase{"quilb", "Correct horse"}, CredentialCase{"quilb", "correct horse "},
                                         CredentialCase{"quilb", " correct horse"}, CredentialCase{"quilb", "correct"},
                                         CredentialCase{"quilb", ""}, CredentialCase{"Quilb", "correct horse"},
                                         CredentialCase{"quilb ", "correct horse"}, CredentialCase{"", "correct horse"},
                                         CredentialCase{"correct horse", "quilb"}));

TEST(LoginWithoutPassword, RefusesEveryLoginTheEmptyPasswordIncluded) {
  // A store with no password (nullopt) refuses every attempt, even the empty one, so absence is
  // not treated as "".
  AuthStore store("quilb", std::nullopt);
  for (const std::string_view password : {"", "correct horse", "quilb"}) {
    RequestFixture fixture;
    const http::Response response = auth(fixture.request(), AuthRequest{"quilb", std::string(password)}, store);
    EXPECT_EQ(status_of(response), 401U) << password;
    EXPECT_EQ(body_of(response), "invalid credentials");
  }
  EXPECT_TRUE(store.tokens_for_inspection().empty());
}

TEST(LoginWithEmptyPassword, AcceptsOnlyTheEmptyPassword) {
  // An empty string is a real password: only "" matches, and a single space does not.
  AuthStore store("quilb", "");
  RequestFixture fixture;
  EXPECT_EQ(status_of(auth(fixture.request(), AuthRequest{"quilb", ""}, store)), 200U);
  EXPECT_EQ(status_of(auth(fixture.request(), AuthRequest{"quilb", " "}, store)), 401U);
}

TEST_F(LoginTest, TheAnswerDoesNotDependOnThePeerAddress) {
  RequestFixture without_peer;
  // Without a peer address the outcome is decided by the credentials alone.
  without_peer.peer(std::nullopt);
  EXPECT_EQ(status_of(login("quilb", "correct horse", without_peer)), 200U);
  EXPECT_EQ(status_of(login("quilb", "wrong", without_peer)), 401U);
}

TEST_F(LoginTest, CheckReportsWhatTheStoreHoldsWithoutJudgingIt) {
  const std::string token = token_of(login("quilb", "correct horse"));
  // Unknown and empty tokens both give valid false with a null expiry, still at status 200.
  EXPECT_EQ(body_of(check("never-issued")), R"({"valid":false,"expiry_time":null})");
  EXPECT_EQ(body_of(check("")), R"({"valid":false,"expiry_time":null})");

  // Past its expiry but not yet seen by the guard: still held, still reported.
  clock_->set(test_start + 6h);
  // Six hours on, past the five-hour expiry, check still reports the stored expiry as valid and
  // the entry is kept; comparing with the clock is left to the guard.
  const http::Response late = check(token);
  EXPECT_EQ(status_of(late), 200U);
  EXPECT_EQ(body_of(late), R"({"valid":true,"expiry_time":1767243723456})");
  EXPECT_TRUE(store_->tokens_for_inspection().contains(token));
}

TEST_F(LoginTest, LogoutForgetsTheTokenAndIsIdempotent) {
  const std::string token = token_of(login("quilb", "correct horse"));
  const std::string other = token_of(login("quilb", "correct horse"));
  // Logging out twice gives the same 200 JSON null both times, and a token never issued also gets
  // null.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const http::Response response = logout(token);
    EXPECT_EQ(status_of(response), 200U);
    EXPECT_EQ(body_of(response), "null");
    EXPECT_EQ(response.message[boost::beast::http::field::content_type], "application/json");
  }
  EXPECT_EQ(body_of(logout("never-issued")), "null");
  EXPECT_EQ(body_of(check(token)), R"({"valid":false,"expiry_time":null})");
  // Only the logged-out token is gone; the other login's token still checks as valid.
  EXPECT_EQ(body_of(check(other)).substr(0, 13), R"({"valid":true)");

  RequestFixture guarded;
  guarded.token(token);
  // The guard refuses the removed token as InvalidToken, not as a generic error.
  EXPECT_EQ(middleware::auth::AuthMiddleware(store_).admit(guarded.request()).error(),
            models::errors::AuthError::InvalidToken);
}

struct TokenHeaderCase {
  std::optional<std::string_view> value;
  unsigned status;
  std::string_view check_body;
};

class TokenHeaderTest : public LoginTest, public testing::WithParamInterface<TokenHeaderCase> {};

// Sends the same header value through check_auth and then delete_token. Their statuses must agree,
// and only check's body is compared, since logout's success body is always null.
TEST_P(TokenHeaderTest, CheckAndLogoutReadTheHeaderAlike) {
  const std::string token = token_of(login("quilb", "correct horse"));
  for (const bool is_logout : {false, true}) {
    RequestFixture fixture;
    if (GetParam().value) fixture.token(*GetParam().value);
    const http::Response response =
        is_logout ? delete_token(fixture.request(), *store_) : check_auth(fixture.request(), *store_);
    EXPECT_EQ(status_of(response), GetParam().status) << (is_logout ? "logout" : "check");
    if (!is_logout) {
      EXPECT_EQ(body_of(response), GetParam().check_body);
    }
  }
  // None of these values is the issued token, so it is still held.
  EXPECT_TRUE(store_->tokens_for_inspection().contains(token));
}

// An absent header gives 400 "missing token". Empty, tab-containing or punctuation values are
// treated as ordinary unknown tokens. Values with DEL, a newline or non-ASCII bytes are expected
// to answer 500 in both routes.
INSTANTIATE_TEST_SUITE_P(Login, TokenHeaderTest,
                         testing::Values(TokenHeaderCase{std::nullopt, 400, "missing token"},
                                         TokenHeaderCase{"", 200, R"({"valid":false,"expiry_time":null})"},
                                         TokenHeaderCase{"tab\tinside", 200, R"({"valid":false,"expiry_time":null})"},
                                         TokenHeaderCase{"~ !", 200, R"({"valid":false,"expiry_time":null})"},
                                         TokenHeaderCase{"del\x7f", 500, "internal server error"},
                                         TokenHeaderCase{"newline\n", 500, "internal server error"},
                                         TokenHeaderCase{"caf\xc3\xa9", 500, "internal server error"}));

// "x-token" in lower case is found like "X-Token"; when the header appears twice, only the first
// value is used, by check and by logout alike.
TEST_F(LoginTest, HeaderNameIgnoresCaseAndTheFirstOccurrenceCounts) {
  const std::string token = token_of(login("quilb", "correct horse"));
  RequestFixture lower;
  lower.header("x-token", token);
  EXPECT_EQ(body_of(check_auth(lower.request(), *store_)).substr(0, 13), R"({"valid":true)");

  RequestFixture first_unknown;
  first_unknown.token("unknown").header("x-token", token);
  EXPECT_EQ(body_of(check_auth(first_unknown.request(), *store_)), R"({"valid":false,"expiry_time":null})");
  // Logout of the unknown first value answers null and removes nothing, showing the second header
  // was ignored.
  EXPECT_EQ(body_of(delete_token(first_unknown.request(), *store_)), "null");
  EXPECT_TRUE(store_->tokens_for_inspection().contains(token));

  RequestFixture first_known;
  first_known.token(token).header("X-Token", "unknown");
  EXPECT_EQ(body_of(delete_token(first_known.request(), *store_)), "null");
  EXPECT_FALSE(store_->tokens_for_inspection().contains(token));
}

// Breaks one of the store's locks the way a real failure would: an exception
// leaving a section that holds it.
void break_lock(AuthStore& store, bool map_lock) {
  // Takes the store lock and, for map_lock, also the token writer, then throws while the innermost
  // of them is held and catches the exception, so only that lock breaks.
  try {
    auto session = store.lock();
    if (map_lock) {
      try {
        auto writer = session->write_tokens();
        throw std::runtime_error("failure under the map lock");
      } catch (const std::runtime_error&) {
      }
      // The inner catch returns before the session ends, so the store lock is left with no
      // exception in flight and stays whole.
      return;
    }
    throw std::runtime_error("failure under the store lock");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(LoginTest, ABrokenLockAnswersServerErrorAndChangesNothing) {
  for (const bool map_lock : {false, true}) {
    SCOPED_TRACE(map_lock ? "map lock" : "store lock");
    // Each mode gets a fresh store, so the lock broken in the first pass cannot affect the second.
    store_ = std::make_shared<AuthStore>("quilb", "correct horse", clock_);
    const std::string token = token_of(login("quilb", "correct horse"));
    const stores::auth::TokenMap before = store_->tokens_for_inspection();
    break_lock(*store_, map_lock);

    // After either break, login, check and logout all answer 500 with the same body, including a
    // check that follows a logout.
    for (const http::Response& response : {login("quilb", "correct horse"), check(token), logout(token), check(token)}) {
      EXPECT_EQ(status_of(response), 500U);
      EXPECT_EQ(body_of(response), "internal server error");
    }
    // A wrong password is refused before the token map is needed.
    EXPECT_EQ(status_of(login("quilb", "wrong")), map_lock ? 401U : 500U);
    // When it cannot read the store, the guard reports GenericError rather than InvalidToken.
    RequestFixture guarded;
    guarded.token(token);
    EXPECT_EQ(middleware::auth::AuthMiddleware(store_).admit(guarded.request()).error(),
              models::errors::AuthError::GenericError);
    // No failed call changed the map: it still equals the snapshot taken before the lock broke.
    EXPECT_EQ(store_->tokens_for_inspection(), before);
  }
}

// Several workers log in, check, pass the guard and log out at once. Every
// token issued is distinct, and at the end the store holds exactly the ones
// that were kept.
TEST(AuthConcurrency, EveryTokenIsAccountedFor) {
  auto store = std::make_shared<AuthStore>("quilb", "correct horse");
  const middleware::auth::AuthMiddleware guard(store);
  constexpr int threads = 4;
  constexpr int rounds = 150;
  // Each worker writes only its own slot of these vectors, so they need no locking; they are read
  // only after every join.
  std::vector<std::vector<std::string>> issued(threads);
  std::vector<std::set<std::string>> kept(threads);
  std::vector<std::string> failures(threads);

  // Each round logs in, and on every seventh round also tries a wrong password. It then checks the
  // token and passes the guard, and either keeps the token (every third round) or logs out and
  // confirms the guard now refuses it. A failure records its reason and ends that worker early
  // through return void(...).
  auto worker = [&](int index) {
    for (int round = 0; round < rounds; ++round) {
      RequestFixture plain;
      const http::Response login = auth(plain.request(), AuthRequest{"quilb", "correct horse"}, *store);
      if (status_of(login) != 200) return void(failures[index] = "login: " + body_of(login));
      if (round % 7 == 0 && status_of(auth(plain.request(), AuthRequest{"quilb", "nope"}, *store)) != 401) {
        return void(failures[index] = "wrong password accepted");
      }
      const std::string token(boost::json::parse(body_of(login)).at("token").as_string());
      issued[index].push_back(token);

      RequestFixture with_token;
      with_token.token(token);
      if (body_of(check_auth(with_token.request(), *store)).find(R"("valid":true)") == std::string::npos) {
        return void(failures[index] = "fresh token not valid");
      }
      if (!guard.admit(with_token.request())) return void(failures[index] = "guard refused a fresh token");
      if (round % 3 == 0) {
        kept[index].insert(token);
        continue;
      }
      if (body_of(delete_token(with_token.request(), *store)) != "null") return void(failures[index] = "logout");
      if (guard.admit(with_token.request())) return void(failures[index] = "guard let a removed token through");
    }
  };

  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) running.emplace_back(worker, i);
  for (std::thread& thread : running) thread.join();

  std::set<std::string> all_issued;
  std::set<std::string> all_kept;
  for (int i = 0; i < threads; ++i) {
    EXPECT_EQ(failures[i], "") << "thread " << i;
    all_issued.insert(issued[i].begin(), issued[i].end());
    all_kept.insert(kept[i].begin(), kept[i].end());
  }
  // 4 threads times 150 rounds gives 600 distinct tokens. Rounds 0, 3, …, 147 keep theirs, 50 per
  // worker, so the store should hold exactly those 200.
  EXPECT_EQ(all_issued.size(), std::size_t{threads * rounds});
  std::set<std::string> held;
  // Only keys are compared, since the expiries come from the store's own clock.
  for (const auto& [token, expiry] : store->tokens_for_inspection()) held.insert(token);
  EXPECT_EQ(held, all_kept);
}

}  // namespace
}  // namespace stowbox::routes::auth
