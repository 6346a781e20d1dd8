/*
 * Drives parse_dotenv through a helper that answers name lookups from a map and records each
 * assignment in order. The tests then check the accepted line forms, the order in which a
 * substituted name is looked up, and that a malformed line stops reading while the lines before it
 * are kept.
 */
#include "utils/dotenv.hpp"

#include <gtest/gtest.h>

#include <map>

namespace stowbox::utils {
namespace {

struct Parsed {
  std::vector<std::pair<std::string, std::string>> assignments;
  bool complete;
};

// Lookups see the given environment first. Each assignment is recorded and then added to that map,
// so later lines can refer to earlier ones.
Parsed parse(std::string_view text, std::map<std::string, std::string> environment = {}) {
  Parsed parsed;
  parsed.complete = parse_dotenv(
      text,
      [&](const std::string& name) -> std::optional<std::string> {
        if (auto found = environment.find(name); found != environment.end()) return found->second;
        return std::nullopt;
      },
      [&](const std::string& name, const std::string& value) {
        parsed.assignments.emplace_back(name, value);
        // try_emplace never overwrites, so an environment entry outlives a file line of the same
        // name. With A=env given, A=file is recorded, but ${A} still yields env.
        environment.try_emplace(name, value);
      });
  return parsed;
}

using Assignments = std::vector<std::pair<std::string, std::string>>;

TEST(DotenvTest, ReadsTheCommonForms) {
  const Parsed parsed = parse(
      "# comment\n"
      "\n"
      "PLAIN=value\n"
      "export EXPORTED=yes\n"
      "SPACED = around equals  \n"
      "SINGLE='a $PLAIN b'\n"
      "DOUBLE=\"x $PLAIN ${PLAIN}\\n\"\n"
      "EMPTY=\n"
      "COMMENTED=value # trailing comment\n"
      "HASH=a#b\r\n"
      "MULTI=\"line one\nline two\"\n");
  EXPECT_TRUE(parsed.complete);
  EXPECT_EQ(parsed.assignments, (Assignments{{"PLAIN", "value"},
                                             {"EXPORTED", "yes"},
                                             {"SPACED", "around equals"},
                                             {"SINGLE", "a $PLAIN b"},
                                             {"DOUBLE", "x value value\n"},
                                             {"EMPTY", ""},
                                             {"COMMENTED", "value"},
                                             {"HASH", "a#b"},
                                             {"MULTI", "line one\nline two"}}));
}

TEST(DotenvTest, SubstitutionPrefersTheEnvironmentThenEarlierLinesThenEmpty) {
  // B comes out as file-/root-.: A is taken from the earlier line, HOME from the environment, and
  // MISSING is found nowhere, so it becomes empty.
  const Parsed parsed = parse("A=file\nB=$A-$HOME-$MISSING.\n", {{"HOME", "/root"}});
  EXPECT_EQ(parsed.assignments.back(), (std::pair<std::string, std::string>{"B", "file-/root-."}));
  const Parsed shadowed = parse("A=file\nB=${A}\n", {{"A", "env"}});
  EXPECT_EQ(shadowed.assignments.back().second, "env");
}

TEST(DotenvTest, MalformedLineEndsReadingAndKeepsEarlierLines) {
  for (std::string_view bad : {"no equals sign", "1ABC=x", "=x", "A=\"unclosed", "A='unclosed", "A=x y\"z\"",
                               "A=${}", "A=\"x\" trailing"}) {
    // LAST=2 follows each bad line, so an extra LAST assignment or a true complete flag would show
    // that reading went on past the bad line.
    const Parsed parsed = parse(std::string("FIRST=1\n") + std::string(bad) + "\nLAST=2\n");
    EXPECT_FALSE(parsed.complete) << bad;
    EXPECT_EQ(parsed.assignments, (Assignments{{"FIRST", "1"}})) << bad;
  }
}

}  // namespace
}  // namespace stowbox::utils
