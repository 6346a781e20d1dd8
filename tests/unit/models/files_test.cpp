/*
 * Tests to_json_text, the JSON writer for DriveList, against boost::json's own serializer, and
 * checks which objects decode into a ListRequest.
 */
#include "models/files.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace stowbox::models::files {
namespace {

TEST(FilesJsonTest, WritesCompactJsonWithKeysInDeclarationOrder) {
  // Modes are octal: 040750 = 16384 + 488 = 16872, 0100644 = 32768 + 420 = 33188, 0120777 = 40960
  // + 511 = 41471. Folders carry name and permissions, and files carry name, size and permissions.
  const DriveList list{{{"sub", 040750}}, {{"a.txt", 5, 0100644}, {"link", 9, 0120777}}};
  EXPECT_EQ(to_json_text(list),
            R"({"folders":[{"name":"sub","permissions":16872}],)"
            R"("files":[{"name":"a.txt","size":5,"permissions":33188},)"
            R"({"name":"link","size":9,"permissions":41471}]})");
  EXPECT_EQ(to_json_text(DriveList{}), R"({"folders":[],"files":[]})");
}

TEST(FilesJsonTest, MatchesBoostJsonOnAwkwardNamesAndLargeNumbers) {
  // The names cover every control byte 0x00 to 0x1F, quote, backslash, slash, DEL and two- to
  // four-byte UTF-8. The numbers include the uint32 and uint64 maxima and 2^53 + 1, which a double
  // cannot hold, so sizes must be written as exact integers.
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls.push_back(c);
  DriveList list;
  list.folders = {{"quote\"back\\slash/", 0}, {controls, std::numeric_limits<std::uint32_t>::max()}};
  list.files = {
      {"\x7F del, \xC3\xA9, \xE2\x82\xAC, \xF0\x9F\x98\x80, \uFFFD", std::numeric_limits<std::uint64_t>::max(), 1},
      {"", (std::uint64_t{1} << 53) + 1, 0},
      {"plain", (std::uint64_t{5} << 30) + 3, 0100644},
  };
  EXPECT_EQ(to_json_text(list), boost::json::serialize(boost::json::value_from(list)));
}

TEST(FilesRequestTest, DecodesTheTwoStringsAndRefusesAnythingElse) {
  // Both members must be present strings, and extra members are ignored. A number, a null, an
  // array or a bare string is refused.
  const std::pair<const char*, bool> cases[] = {
      {R"({"path":"sub","drive_path":"/m/d"})", true},
      {R"({"drive_path":"/m/d","path":"","extra":[1,2]})", true},
      {R"({"drive_path":"/m/d"})", false},
      {R"({"path":"sub"})", false},
      {R"({"path":1,"drive_path":"/m/d"})", false},
      {R"({"path":"sub","drive_path":null})", false},
      {R"(["sub","/m/d"])", false},
      {R"("sub")", false},
  };
  for (const auto& [text, decodes] : cases) {
    const auto decoded = boost::json::try_value_to<ListRequest>(boost::json::parse(text));
    EXPECT_EQ(decoded.has_value(), decodes) << text;
  }
  const auto decoded = boost::json::try_value_to<ListRequest>(boost::json::parse(cases[0].first));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->path, "sub");
  EXPECT_EQ(decoded->drive_path, "/m/d");
}

}  // namespace
}  // namespace stowbox::models::files
