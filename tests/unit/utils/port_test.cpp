/*
 * Checks parse_port against a table. Decimal text with at most one leading plus and any leading
 * zeros gives 0 to 65535. Whitespace, a minus sign, out-of-range values, empty text or any
 * non-digit give no value.
 */
#include "utils/port.hpp"

#include <gtest/gtest.h>

namespace stowbox::utils {
namespace {

TEST(PortTest, ParsesDecimalPortsAndRefusesEverythingElse) {
  const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
      {"8080", 8080}, {"+8080", 8080}, {"0", 0},     {"65535", 65535},   {"00080", 80},
      {" 8080", {}},  {"8080 ", {}},   {"-1", {}},   {"65536", {}},      {"abc", {}},
      {"", {}},       {"+", {}},       {"++80", {}}, {"99999999999", {}}, {"8o80", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_port(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace stowbox::utils
