/*
 * Unit tests for the embedded public-file table and the route that serves it. They cover
 * exact-path lookup, where turning backslashes into slashes is the only rewrite, and the content
 * type taken from the final lower-case extension. They also cover the answer builder, which serves
 * a named file, falls back to the page for any other path, or gives 404 when the table has no
 * index.html. A small three-entry table drives the first groups; the last test checks the table
 * the build really embedded.
 */
#include "routes/app.hpp"

#include <array>
#include <string>
#include <string_view>

#include <boost/beast/http/field.hpp>
#include <gtest/gtest.h>

namespace stowbox::routes::app {
namespace {

namespace bhttp = boost::beast::http;

constexpr std::string_view page = "<!doctype html><title>page</title>";
constexpr std::string_view icon = "ICON";
constexpr std::string_view program = "console.log(1)";

// Builds an entry whose begin and end pointers span the literal's own bytes, so tests can compare
// data() pointers and prove that lookups and responses refer to these literals rather than to
// copies.
constexpr PublicFile file(std::string_view path, std::string_view bytes) {
  return {path, bytes.data(), bytes.data() + bytes.size()};
}

// The page, an icon and a hashed asset in a subdirectory, so lookups cover top-level names and a
// slash-separated path alike.
const std::array<PublicFile, 3> fixture = {
    file("index.html", page),
    file("favicon.ico", icon),
    file("assets/index.4f3a.js", program),
};

struct LookupCase {
  std::string_view path;
  std::optional<std::string_view> bytes;
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FollowsTheExactMatchRule) {
  const auto found = find_file(fixture, GetParam().path);
  // Presence must agree first, so the dereferences below only run when a hit is expected.
  ASSERT_EQ(found.has_value(), GetParam().bytes.has_value());
  if (found) {
    EXPECT_EQ(*found, *GetParam().bytes);
    // The answer points into the table itself: nothing was copied.
    EXPECT_EQ(found->data(), GetParam().bytes->data());
  }
}

// Each case pairs a request path with the expected bytes, nullopt meaning a miss. For example,
// "assets\\index.4f3a.js" hits the asset only because a backslash is accepted for a slash, while
// "index\\html" becomes "index/html", which no entry has.
INSTANTIATE_TEST_SUITE_P(
    PublicDir, LookupTest,
    testing::Values(LookupCase{"index.html", page}, LookupCase{"favicon.ico", icon},
                    LookupCase{"assets/index.4f3a.js", program},
                    // Backslashes stand for slashes, one or all of them.
                    LookupCase{"assets\\index.4f3a.js", program},
                    // Nothing else is normalised.
                    LookupCase{"/index.html", std::nullopt}, LookupCase{"./index.html", std::nullopt},
                    LookupCase{"assets/../index.html", std::nullopt}, LookupCase{"assets//index.4f3a.js", std::nullopt},
                    LookupCase{"index.html/", std::nullopt},
                    // Directories, prefixes and longer names are misses.
                    LookupCase{"assets", std::nullopt}, LookupCase{"assets/", std::nullopt},
                    LookupCase{"index.htm", std::nullopt}, LookupCase{"index.html.gz", std::nullopt},
                    LookupCase{"", std::nullopt},
                    // Letter case matters.
                    LookupCase{"FAVICON.ICO", std::nullopt}, LookupCase{"Index.html", std::nullopt},
                    // A slash in the request is not a backslash in the table.
                    LookupCase{"index\\html", std::nullopt}));

struct TypeCase {
  std::string_view filename;
  std::string_view type;
};

class ContentTypeTest : public testing::TestWithParam<TypeCase> {};

// The type comes from the text after the last dot in the final path component, matched
// case-sensitively. "archive.tar.gz" looks only at "gz", which is unknown, so it gets
// application/octet-stream. "name." has an empty extension and gets the same, while ".css" still
// counts as css.
TEST_P(ContentTypeTest, ComesFromTheLastExtension) { EXPECT_EQ(content_type(GetParam().filename), GetParam().type); }

INSTANTIATE_TEST_SUITE_P(
    PublicDir, ContentTypeTest,
    testing::Values(TypeCase{"index.html", "text/html"}, TypeCase{"assets/index.44fecc6b.css", "text/css"},
                    TypeCase{"assets/index.db89c22e.js", "application/javascript"},
                    TypeCase{"manifest.json", "application/json"}, TypeCase{"robots.txt", "text/plain"},
                    TypeCase{"favicon-16x16.png", "image/png"}, TypeCase{"favicon.ico", "image/x-icon"},
                    TypeCase{"assets/usb.2f892ab9.svg", "image/svg+xml"},
                    TypeCase{"assets/raleway-all-500-normal.572ac67c.woff", "application/font-woff"},
                    TypeCase{"assets/raleway-latin-500-normal.263105b8.woff2", "font/woff2"},
                    TypeCase{"assets\\index.db89c22e.js", "application/javascript"},
                    TypeCase{".css", "text/css"},
                    // Unknown, absent, upper-case, or only in a directory name.
                    TypeCase{"archive.tar.gz", "application/octet-stream"},
                    TypeCase{"README", "application/octet-stream"}, TypeCase{"", "application/octet-stream"},
                    TypeCase{"INDEX.HTML", "application/octet-stream"},
                    TypeCase{"assets.v2/README", "application/octet-stream"},
                    TypeCase{"name.", "application/octet-stream"}));

// Returns the header's value, or "(none)" when it is absent, so a missing header never equals a
// real value and reads plainly in failure output.
std::string header(const http::Response& response, bhttp::field field) {
  const auto found = response.message.find(field);
  return found == response.message.end() ? "(none)" : std::string(found->value());
}

TEST(PublicRoute, AnswersAFileWithItsOwnBytesAndType) {
  const http::Response response = answer(fixture, "assets/index.4f3a.js");
  EXPECT_EQ(response.message.result_int(), 200u);
  EXPECT_EQ(header(response, bhttp::field::content_type), "application/javascript");
  EXPECT_EQ(response.message.body().view(), program);
  // Comparing pointers, not only text, shows the body is the embedded bytes themselves.
  EXPECT_EQ(response.message.body().view().data(), program.data());
  // Here that is 14, the length of "console.log(1)".
  EXPECT_EQ(header(response, bhttp::field::content_length), std::to_string(program.size()));
}

TEST(PublicRoute, TypesThePageByExtensionWhenItIsAskedForByName) {
  const http::Response response = answer(fixture, "index.html");
  // Asked for by name, the page gets the plain extension type; the fallback below adds ";
  // charset=utf-8", so the header shows which branch answered.
  EXPECT_EQ(header(response, bhttp::field::content_type), "text/html");
  EXPECT_EQ(response.message.body().view(), page);
}

TEST(PublicRoute, AnswersThePageForEveryOtherPath) {
  // Each of these misses the exact-match lookup, near-misses such as "FAVICON.ICO" and
  // "/favicon.ico" included, so each must be answered with the page itself.
  for (const std::string_view filename : {"", "drives", "assets/", "FAVICON.ICO", "/favicon.ico", "api"}) {
    SCOPED_TRACE(filename);
    const http::Response response = answer(fixture, filename);
    EXPECT_EQ(response.message.result_int(), 200u);
    EXPECT_EQ(header(response, bhttp::field::content_type), "text/html; charset=utf-8");
    EXPECT_EQ(response.message.body().view().data(), page.data());
  }
}

TEST(PublicRoute, AnswersNotFoundWithoutAPage) {
  const std::array<PublicFile, 1> without_page = {file("favicon.ico", icon)};
  const http::Response response = answer(without_page, "missing");
  EXPECT_EQ(response.message.result_int(), 404u);
  EXPECT_EQ(response.message.body().view(), "404 Not Found");
  // With no page to fall back to, the 404 carries a plain text body and no Content-Type header at
  // all.
  EXPECT_EQ(header(response, bhttp::field::content_type), "(none)");
}

// The table the build embedded from the client's build output.
TEST(EmbeddedClient, CarriesThePageAndRelativeSlashSeparatedPaths) {
  // An empty table means the build embedded no client, so there is nothing to check.
  if (public_files().empty()) GTEST_SKIP() << "built without the web client";
  const auto index = PublicDir::get("index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->starts_with("<!doctype html>"));
  EXPECT_TRUE(index->find("<div id=\"root\"></div>") != std::string_view::npos);
  for (const PublicFile& embedded : public_files()) {
    SCOPED_TRACE(embedded.path);
    // Each path must be relative and slash-separated, the form the lookup matches exactly, and
    // looking it up must give a view starting at that entry's begin pointer.
    EXPECT_FALSE(embedded.path.starts_with('/'));
    EXPECT_EQ(embedded.path.find('\\'), std::string_view::npos);
    EXPECT_EQ(PublicDir::get(embedded.path)->data(), embedded.begin);
  }
  EXPECT_TRUE(PublicDir::get("robots.txt").has_value());
  EXPECT_TRUE(PublicDir::get("manifest.json").has_value());
  // A directory name is not an entry, as in the fixture table.
  EXPECT_FALSE(PublicDir::get("assets").has_value());
}

}  // namespace
}  // namespace stowbox::routes::app
