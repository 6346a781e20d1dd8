/*
 * Tests Router::dispatch. A Router is built from a scope prefix, a table of method, pattern,
 * access level and handler, and a guard that returns nullopt to admit or a response to refuse.
 * This fixture's guard counts its calls and admits only X-Token "good". send() builds a request,
 * dispatches it on a private event loop and returns the status and body.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

#include "http/handlers.hpp"
#include "test_support.hpp"

namespace stowbox::http {
namespace {

using boost::beast::http::verb;
using testing::make_head;
using testing::MemoryBody;

// A table shaped like the service's: open routes and guarded routes under
// /api, and a catch-all outside it. Each handler answers with its name.
class RouterTest : public ::testing::Test {
 protected:
  static Handler named(std::string name) {
    // Each route answers 200 with its own name, so the body shows which route ran.
    return plain([name](const Request&) { return plain_text(200, name); });
  }

  Router router_{"/api",
                 {
                     {verb::post, "/api/auth", Access::Open, named("auth")},
                     {verb::get, "/api/auth", Access::Open, named("check_auth")},
                     {verb::get, "/api/drives", Access::Guarded, named("list")},
                     {verb::post, "/api/files", Access::Guarded, named("files")},
                     {verb::get, "/{filename:.*}", Access::Open,
                      plain([](const Request& r) { return plain_text(200, "public:" + std::string(r.parameter())); })},
                 },
                 [this](const Request& r) -> std::optional<Response> {
                   // The counter lets each case assert whether the guard ran once or not at all.
                   ++guard_calls_;
                   if (r.header("X-Token") == std::optional<std::string_view>("good")) return std::nullopt;
                   return plain_text(401, "refused");
                 }};
  int guard_calls_ = 0;

  // (status, body) of one request.
  std::pair<unsigned, std::string> send(verb method, std::string_view target, bool token = false) {
    const RequestHead head = token ? make_head(method, target, {{"X-Token", "good"}}) : make_head(method, target);
    MemoryBody body;
    Request request(head, std::nullopt, body);
    Response response = testing::run(router_.dispatch(request));
    return {response.message.result_int(), std::string(response.message.body().view())};
  }
};

TEST_F(RouterTest, DispatchesByScopeMethodAndGuard) {
  struct Case {
    verb method;
    std::string_view target;
    bool token;
    unsigned status;
    std::string_view body;
    int guard_calls;
  };
  // Open routes under /api skip the guard. Every other /api request runs the guard first,
  // including wrong methods, a trailing slash, unknown paths and /api itself. An admitted request
  // that matches nothing gets a 404 with an empty body. The query string is ignored when matching.
  // "/apix" is outside the scope, so the prefix must end at a segment boundary. HEAD does not
  // match the GET route.
  const Case cases[] = {
      {verb::post, "/api/auth", false, 200, "auth", 0},
      {verb::get, "/api/auth?x=1", false, 200, "check_auth", 0},
      // A listed path with another method is an unlisted path: the guard first.
      {verb::put, "/api/auth", false, 401, "refused", 1},
      {verb::get, "/api/auth/", false, 401, "refused", 1},
      {verb::get, "/api/drives", false, 401, "refused", 1},
      {verb::get, "/api/drives", true, 200, "list", 1},
      {verb::get, "/api/nothing", true, 404, "", 1},
      {verb::get, "/api", true, 404, "", 1},
      {verb::delete_, "/api/drives", true, 404, "", 1},
      // Outside /api: GET reaches the client route, anything else is a 404.
      {verb::get, "/apix", false, 200, "public:apix", 0},
      {verb::get, "/", false, 200, "public:", 0},
      {verb::get, "/assets/a%5Cb.js?v=2", false, 200, "public:assets/a\\b.js", 0},
      {verb::post, "/anything", false, 404, "", 0},
      {verb::head, "/", false, 404, "", 0},
  };
  for (const Case& c : cases) {
    // Reset per case, so each count covers one request only.
    guard_calls_ = 0;
    const auto [status, body] = send(c.method, c.target, c.token);
    EXPECT_EQ(status, c.status) << c.target;
    EXPECT_EQ(body, c.body) << c.target;
    EXPECT_EQ(guard_calls_, c.guard_calls) << c.target;
  }
}

TEST_F(RouterTest, GuardRefusalSkipsCrossOriginHeaders) {
  const RequestHead head = make_head(verb::get, "/api/drives");
  MemoryBody body;
  Request request(head, std::nullopt, body);
  // A refusal produced by the guard comes back with skips_cross_origin set, so CORS headers are
  // kept off it.
  EXPECT_TRUE(testing::run(router_.dispatch(request)).skips_cross_origin);
}

TEST(PercentDecodeTest, DecodesEscapesAndKeepsMalformedOnes) {
  // Hex digits are decoded in either case, as in %2f and %5C. A trailing or non-hex escape is kept
  // literally. %00 becomes a single NUL byte rather than ending the string.
  EXPECT_EQ(percent_decode("a%20b%2fc%5C"), "a b/c\\");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace
}  // namespace stowbox::http
