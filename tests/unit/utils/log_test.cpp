/*
 * Tests parse_filter and level_for. The filter is a comma-separated list holding a bare default
 * level and module=level directives. Each target takes the level of its longest matching module
 * prefix, counted in whole "::" segments. Entries such as bogus and x=nonsense leave the other
 * results unchanged.
 */
#include "utils/log.hpp"

#include <gtest/gtest.h>

namespace stowbox::log {
namespace {

using spdlog::level::level_enum;

TEST(LogFilterTest, MostSpecificDirectiveWins) {
  const auto directives = parse_filter("warn,stowbox::utils=debug,stowbox::utils::drives=trace,bogus,x=nonsense");
  const std::pair<std::string_view, level_enum> cases[] = {
      {"stowbox", spdlog::level::warn},
      {"stowbox::utils", spdlog::level::debug},
      {"stowbox::utils::hotspot", spdlog::level::debug},
      {"stowbox::utils::drives", spdlog::level::trace},
      // A prefix of a segment is not a parent module.
      {"stowbox::utilsx", spdlog::level::warn},
  };
  for (const auto& [target, level] : cases) EXPECT_EQ(level_for(directives, target), level) << target;
}

// With no bare default, a target outside every named module gets err. A child module takes its
// parent's level, and the level name is accepted in upper case.
TEST(LogFilterTest, WithoutDirectivesOnlyErrorsPass) {
  EXPECT_EQ(level_for(parse_filter(""), "stowbox"), spdlog::level::err);
  EXPECT_EQ(level_for(parse_filter("stowbox::routes=INFO"), "stowbox::utils"), spdlog::level::err);
  EXPECT_EQ(level_for(parse_filter("stowbox::routes=INFO"), "stowbox::routes::auth"), spdlog::level::info);
}

}  // namespace
}  // namespace stowbox::log
