/*
 * Tests with_json, which wraps a handler taking a decoded MountRequest into a plain Handler. The
 * wrapper checks the content type, reads the body within json_body_limit and decodes it.
 * is_json_content_type is also tested on its own. post() runs one request through such a handler,
 * whose success reply is "path|name". It returns status, body and whether the body source was
 * read, so tests can tell refusals made before reading from those made after.
 */
#include "http/json_body.hpp"

#include <gtest/gtest.h>

#include "http/handlers.hpp"
#include "models/drives.hpp"
#include "test_support.hpp"

namespace stowbox::http {
namespace {

using boost::beast::http::verb;
using models::drives::MountRequest;
using testing::make_head;
using testing::MemoryBody;

struct Outcome {
  unsigned status;
  std::string body;
  bool read;
};

Outcome post(std::initializer_list<std::pair<std::string_view, std::string_view>> headers, std::string body,
             std::optional<std::uint64_t> declared = std::nullopt) {
  const RequestHead head = make_head(verb::post, "/api/drives", headers);
  MemoryBody source(std::move(body), declared);
  Request request(head, std::nullopt, source);
  const Handler handler = with_json<MountRequest>([](const Request&, const MountRequest& m) {
    return plain_text(200, m.path + "|" + m.name);
  });
  Response response = testing::run(handler(request));
  return {response.message.result_int(), std::string(response.message.body().view()), source.was_read};
}

TEST(JsonContentTypeTest, AcceptsJsonSubtypesOnly) {
  // A type is accepted when it has a json subtype or a +json suffix, in any letter case, with
  // optional parameters and surrounding spaces. A type with no slash, an empty type or an empty
  // name before +json, or a subtype that merely starts with json is refused.
  for (std::string_view yes : {"application/json", "application/json; charset=utf-8", "APPLICATION/JSON",
                               "text/json", "application/vnd.api+json", " application/json ;x=y"}) {
    EXPECT_TRUE(is_json_content_type(yes)) << yes;
  }
  for (std::string_view no : {"", "json", "application/jsonx", "text/plain", "application/x-json-stream",
                              "/json", "application/+json"}) {
    EXPECT_FALSE(is_json_content_type(no)) << no;
  }
}

TEST(JsonBodyTest, DecodesTheRequestRecordIgnoringExtraMembers) {
  // The member order differs from the struct, and the extra member "x" is ignored.
  const Outcome outcome = post({{"Content-Type", "application/json"}}, R"({"name":"USB","x":[1],"path":"/dev/sda1"})");
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "/dev/sda1|USB");
}

TEST(JsonBodyTest, RefusalsCarryTheirStatusAndText) {
  struct Case {
    std::initializer_list<std::pair<std::string_view, std::string_view>> headers;
    std::string body;
    std::optional<std::uint64_t> declared;
    unsigned status;
    std::string text;
    bool read;
  };
  const std::initializer_list<std::pair<std::string_view, std::string_view>> json = {
      {"Content-Type", "application/json"}};
  // A missing or wrong content type is refused before the body is read. A declared length of
  // 3145728 bytes, over the 2097152-byte limit, is refused from the declaration alone, also
  // without reading. A body one byte over json_body_limit is refused only after reading. An empty
  // expected text means only the deserialize prefix is checked. A bad gzip body surfaces as a
  // payload read error.
  const Case cases[] = {
      {{}, R"({"path":"a","name":"b"})", {}, 400, "Content type error", false},
      {{{"Content-Type", "text/plain"}}, R"({"path":"a","name":"b"})", {}, 400, "Content type error", false},
      {json, "", 3 * 1024 * 1024, 413,
       "JSON payload (3145728 bytes) is larger than allowed (limit: 2097152 bytes).", false},
      {json, std::string(json_body_limit + 1, ' '), {}, 413, "JSON payload has exceeded limit (2097152 bytes).", true},
      {json, R"({"path":"a"})", {}, 400, "Json deserialize error: missing field", true},
      {json, R"({"path":"a","name":7})", {}, 400, "Json deserialize error: invalid type: expected a string", true},
      {json, R"({"path":"a","name":"b","name":"c"})", {}, 400, "Json deserialize error: duplicate field `name`", true},
      {json, R"(["a","b"])", {}, 400, "Json deserialize error: invalid type: expected a JSON object", true},
      {json, "", {}, 400, "", true},
      {json, R"({"path":"a","name":"b"} x)", {}, 400, "", true},
      {{{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, "not gzip", {}, 400,
       "Error that occur during reading payload: ", true},
  };
  for (const Case& c : cases) {
    const Outcome outcome = post(c.headers, c.body, c.declared);
    EXPECT_EQ(outcome.status, c.status) << c.text;
    // Prefix matching leaves room for parser detail after the fixed part of each message.
    EXPECT_TRUE(outcome.body.starts_with(c.text)) << outcome.body;
    if (c.text.empty()) {
      EXPECT_TRUE(outcome.body.starts_with("Json deserialize error: ")) << outcome.body;
    }
    EXPECT_EQ(outcome.read, c.read) << c.text;
  }
}

TEST(JsonBodyTest, DeepNestingIsRefusedNotRecursedInto) {
  // Ten thousand nested arrays must produce a 400 deserialize error rather than deep recursion.
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const Outcome outcome = post({{"Content-Type", "application/json"}}, deep);
  EXPECT_EQ(outcome.status, 400u);
  EXPECT_TRUE(outcome.body.starts_with("Json deserialize error: ")) << outcome.body;
}

}  // namespace
}  // namespace stowbox::http
