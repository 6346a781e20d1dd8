/*
 * Exercises two CORS helpers. answer_preflight builds the whole reply to an OPTIONS request from
 * its Origin and Access-Control-Request-* headers. add_cross_origin_headers adds headers to a
 * response that was already built. preflight() turns header pairs into an OPTIONS request on
 * /api/drives with an empty in-memory body. header() returns a response header, or the marker
 * "<absent>", so that a missing header can be compared as a string.
 */
#include "http/cors.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowbox::http {
namespace {

using boost::beast::http::verb;
using testing::make_head;
using testing::MemoryBody;

std::string header(const Response& response, std::string_view name) {
  const auto found = response.message.find(name);
  return found == response.message.end() ? std::string("<absent>") : std::string(found->value());
}

Response preflight(std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
  const RequestHead head = make_head(verb::options, "/api/drives", headers);
  MemoryBody body;
  return answer_preflight(Request(head, std::nullopt, body));
}

// The origin is echoed rather than replaced by a wildcard, and the requested header list is copied
// verbatim. Credentials, a 3600-second max age and a three-name Vary are added. All nine methods
// must appear, and the 200 reply has an empty body and no Content-Type.
TEST(CorsTest, PreflightEchoesOriginAndRequestedHeaders) {
  const Response response = preflight({{"Origin", "http://phone.local"},
                                       {"Access-Control-Request-Method", "DELETE"},
                                       {"Access-Control-Request-Headers", "x-token, content-type"}});
  EXPECT_EQ(response.message.result_int(), 200u);
  EXPECT_TRUE(response.message.body().view().empty());
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://phone.local");
  EXPECT_EQ(header(response, "Access-Control-Allow-Headers"), "x-token, content-type");
  EXPECT_EQ(header(response, "Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(header(response, "Access-Control-Max-Age"), "3600");
  EXPECT_EQ(header(response, "Vary"), "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
  const std::string methods = header(response, "Access-Control-Allow-Methods");
  for (std::string_view m : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "CONNECT", "PATCH", "TRACE"})
    EXPECT_NE(methods.find(m), std::string::npos) << m;
  EXPECT_EQ(header(response, "Content-Type"), "<absent>");
}

// Without an Origin the preflight still succeeds, but neither the allow-origin nor the
// allow-headers header is written.
TEST(CorsTest, PreflightWithoutOriginHasNoAllowOrigin) {
  const Response response = preflight({{"Access-Control-Request-Method", "GET"}});
  EXPECT_EQ(response.message.result_int(), 200u);
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "<absent>");
  EXPECT_EQ(header(response, "Access-Control-Allow-Headers"), "<absent>");
}

TEST(CorsTest, PreflightRefusals) {
  // Each case pairs a request-method value with the exact refusal text, and nullopt leaves the
  // header out. An empty value, an embedded space and non-ASCII bytes are malformed. PURGE and
  // lower-case "get" are well-formed but not allowed, so method matching is case-sensitive.
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {std::nullopt, "Request header `Access-Control-Request-Method` is required but is missing"},
      {"", "Request header `Access-Control-Request-Method` has an invalid value"},
      {"GE T", "Request header `Access-Control-Request-Method` has an invalid value"},
      {"G\xC3\xA9T", "Request header `Access-Control-Request-Method` has an invalid value"},
      {"PURGE", "Requested method is not allowed"},
      {"get", "Requested method is not allowed"},
  };
  for (const auto& [method, text] : cases) {
    const Response response = method ? preflight({{"Origin", "http://a"}, {"Access-Control-Request-Method", *method}})
                                     : preflight({{"Origin", "http://a"}});
    // Every refusal is a 400 with a plain body, no Content-Type and no allow-origin, even though
    // the request carried an Origin.
    EXPECT_EQ(response.message.result_int(), 400u) << text;
    EXPECT_EQ(response.message.body().view(), text);
    EXPECT_EQ(header(response, "Content-Type"), "<absent>");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "<absent>");
  }
}

TEST(CorsTest, ActualResponsesGetHeadersOnlyWithAnOrigin) {
  const RequestHead with_origin =
      make_head(verb::get, "/x", {{"Origin", "http://a"}, {"X-Token", "t"}, {"x-token", "u"}, {"Accept", "*/*"}});
  MemoryBody body;
  Response response = empty(404);
  // An existing Vary value is kept, and the three request-header names are appended after it with
  // ", ".
  response.message.set("Vary", "Accept-Encoding");
  add_cross_origin_headers(Request(with_origin, std::nullopt, body), response);
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://a");
  EXPECT_EQ(header(response, "Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "origin, x-token, accept");
  EXPECT_EQ(header(response, "Vary"),
            "Accept-Encoding, Origin, Access-Control-Request-Method, Access-Control-Request-Headers");

  // Without an Origin nothing is added, and Vary stays absent.
  const RequestHead without_origin = make_head(verb::get, "/x", {{"Accept", "*/*"}});
  Response plain = empty(404);
  add_cross_origin_headers(Request(without_origin, std::nullopt, body), plain);
  EXPECT_EQ(header(plain, "Access-Control-Allow-Origin"), "<absent>");
  EXPECT_EQ(header(plain, "Vary"), "<absent>");

  Response refused = plain_text(400, "missing token");
  // skips_cross_origin suppresses every CORS header even when an Origin is present.
  refused.skips_cross_origin = true;
  add_cross_origin_headers(Request(with_origin, std::nullopt, body), refused);
  EXPECT_EQ(header(refused, "Access-Control-Allow-Origin"), "<absent>");
}

}  // namespace
}  // namespace stowbox::http
