#include "utils/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace stowbox::utils {
namespace {

// One input, its lossy decoding, and where the first ill-formed byte starts.
// Literal pieces are split ("\xC2" "A") where a hex escape would otherwise
// swallow the next letter; "\uFFFD" is the replacement character in UTF-8.
struct Case {
  const char* label;
  std::string_view input;
  std::string_view lossy;
  std::optional<std::size_t> first_invalid;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

using std::string_view_literals::operator""sv;

const Case cases[] = {
    // Well-formed text passes through unchanged.
    {"Empty", "", "", std::nullopt},
    {"Ascii", "plain ascii", "plain ascii", std::nullopt},
    {"EmbeddedNul", "a\0b"sv, "a\0b"sv, std::nullopt},
    {"TwoByte", "\xC3\xA9", "\xC3\xA9", std::nullopt},
    {"ThreeByte", "\xE2\x82\xAC", "\xE2\x82\xAC", std::nullopt},
    {"FourByte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", std::nullopt},
    {"LastScalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", std::nullopt},
    {"BelowSurrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", std::nullopt},
    {"AboveSurrogates", "\xEE\x80\x80", "\xEE\x80\x80", std::nullopt},
    {"ReplacementCharacterItself", "\uFFFD", "\uFFFD", std::nullopt},

    // Bytes that never start a sequence: one replacement each.
    {"LoneContinuation", "\x80", "\uFFFD", 0},
    {"ContinuationRun", "\x80\xBF\x80", "\uFFFD\uFFFD\uFFFD", 0},
    {"FeAndFf", "\xFE\xFE\xFF\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},
    {"Latin1Name", "caf\xE9.txt", "caf\uFFFD.txt", 3},

    // Overlong forms: the lead or second byte is out of range, so every byte
    // is its own maximal subpart.
    {"OverlongSlashC0", "\xC0\xAF", "\uFFFD\uFFFD", 0},
    {"OverlongC1", "\xC1\xBF", "\uFFFD\uFFFD", 0},
    {"OverlongThreeByte", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD", 0},
    {"OverlongThreeByteMax", "\xE0\x9F\xBF", "\uFFFD\uFFFD\uFFFD", 0},
    {"OverlongFourByte", "\xF0\x80\x80\xAF", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},
    {"OverlongFourByteMax", "\xF0\x8F\xBF\xBF", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},

    // Surrogates and code points past U+10FFFF.
    {"HighSurrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 0},
    {"LowSurrogate", "\xED\xBF\xBF", "\uFFFD\uFFFD\uFFFD", 0},
    {"AboveLastScalar", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},
    {"LeadF5", "\xF5\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 0},
    {"FiveByteForm", "\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", 0},

    // Truncated sequences: the started prefix is one maximal subpart.
    {"TruncatedTwoAtEnd", "x\xC2", "x\uFFFD", 1},
    {"TruncatedThreeAtEnd", "\xE2\x82", "\uFFFD", 0},
    {"TruncatedFourAtEnd", "\xF0\x9F\x98", "\uFFFD", 0},
    {"TruncatedTwoBeforeAscii", "\xC2" "A", "\uFFFD" "A", 0},
    {"TruncatedThreeBeforeAscii", "\xE2\x82" "A", "\uFFFD" "A", 0},
    {"TruncatedFourBeforeAscii", "\xF0\x9F\x98" "A", "\uFFFD" "A", 0},
    {"TruncatedBeforeValid", "\xE2\x82\xE2\x82\xAC", "\uFFFD\xE2\x82\xAC", 0},
    {"LeadBeforeLead", "\xC2\xC3\xA9", "\uFFFD\xC3\xA9", 0},

    // The worked example of the Unicode standard's "U+FFFD substitution of
    // maximal subparts": a F1 80 80 E1 80 C2 62 80 63 80 BF 64.
    {"UnicodeExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a\uFFFD\uFFFD\uFFFD" "b\uFFFD" "c\uFFFD\uFFFD" "d", 1},
};

class Utf8Test : public testing::TestWithParam<Case> {};

TEST_P(Utf8Test, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  const Case& c = GetParam();
  EXPECT_EQ(to_utf8_lossy(c.input), c.lossy);
  EXPECT_EQ(find_invalid_utf8(c.input), c.first_invalid);
  EXPECT_EQ(is_valid_utf8(c.input), !c.first_invalid.has_value());
}

TEST_P(Utf8Test, AppendsAfterWhatTheOutputAlreadyHolds) {
  const Case& c = GetParam();
  std::string out = "prefix/";
  append_utf8_lossy(out, c.input);
  EXPECT_EQ(out, "prefix/" + std::string(c.lossy));
}

INSTANTIATE_TEST_SUITE_P(Utf8Classic, Utf8Test, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.label); });

}  // namespace
}  // namespace stowbox::utils
