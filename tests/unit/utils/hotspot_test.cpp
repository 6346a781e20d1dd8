/*
 * Tests start_hotspot and read_hotspot_settings. A FakeRunner records each command and answers it
 * with a scripted outcome, and a LogCapture collects the lines logged under one target. The
 * start_hotspot tests check the exact nmcli argument list, that success is judged from standard
 * output alone, and that the passphrase is masked in logged text. They also check that a
 * passphrase under eight bytes either ends the process or only refuses the hotspot, depending on
 * where it came from. The read_hotspot_settings tests set two environment variables and check
 * which one supplies the passphrase.
 */
#include "utils/hotspot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_runner.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_environment.hpp"

namespace stowbox::utils::hotspot {
namespace {

using models::errors::HotspotError;
using stowbox::testing::error_line;
using stowbox::testing::exited;
using stowbox::testing::FakeRunner;
using stowbox::testing::info_line;
using stowbox::testing::LogCapture;
using stowbox::testing::LogLine;
using stowbox::testing::not_started;
using stowbox::testing::RunOutcome;
using stowbox::testing::ScopedEnvironment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Logger target given to every LogCapture here, so the log assertions see the lines start_hotspot
// writes under this name.
constexpr std::string_view target = "stowbox::utils::hotspot";

// Builds settings with only the passphrase and its source filled in. When from_variable is true, a
// short passphrase ends the process, as with STOWBOX_HOTSPOT_PASSWORD. When it is false, a short
// passphrase only refuses the hotspot, as with the fallback variable.
HotspotSettings settings_with(std::optional<std::string> passphrase, bool from_variable = true) {
  HotspotSettings settings;
  settings.passphrase = std::move(passphrase);
  settings.passphrase_from_variable = from_variable;
  return settings;
}

// The interface name contains a space and the SSID is empty, yet each still arrives as one
// argument of its own, so values are neither split nor dropped. The expected list has ten entries:
// the program name plus nine arguments.
TEST(HotspotTest, PassesTheNineArgumentsEachValueWhole) {
  HotspotSettings settings;
  settings.interface = "wlan 1";
  settings.ssid = "";
  settings.passphrase = "correct horse battery";
  settings.passphrase_from_variable = true;
  FakeRunner tools;
  tools.answer("nmcli", exited(0, "Device 'wlan 1' successfully activated with 'c0ffee'.\n"));

  // ASSERT ends the test here, so calls() is only checked after a successful start.
  ASSERT_TRUE(start_hotspot(settings, tools.runner()));
  EXPECT_THAT(tools.calls(), ElementsAre(ElementsAre("nmcli", "device", "wifi", "hotspot", "ifname", "wlan 1", "ssid",
                                                     "", "password", "correct horse battery")));
}

// One scripted nmcli outcome, with the result and exact log lines start_hotspot must give for it;
// name becomes the test name suffix.
struct Outcome {
  std::string name;
  RunOutcome nmcli;
  std::expected<void, HotspotError> result;
  std::vector<LogLine> log;
};

class HotspotOutcomeTest : public ::testing::TestWithParam<Outcome> {};

// Only the standard output decides; exit status and standard error do not.
TEST_P(HotspotOutcomeTest, ReportsWhatTheOutputSays) {
  FakeRunner tools;
  tools.answer("nmcli", GetParam().nmcli);
  LogCapture log(target);

  EXPECT_EQ(start_hotspot(settings_with("hotspot-passphrase"), tools.runner()), GetParam().result);
  EXPECT_EQ(log.lines(), GetParam().log);
}

// Success text that the cases place on either stream, to show that only standard output counts.
const std::string activated = "Device 'wlan0' successfully activated with '5f7c2a4e-1b3d-4c8e-9f00-2a1b3c4d5e6f'.\n";
// Extra text after the success line, which must not turn success into failure.
const std::string hint = "Hint: \"nmcli dev wifi show-password\" shows the Wi-Fi name and password.\n";

// An exit status of 10 with the phrase still succeeds, and status 0 without it fails. The phrase
// on standard error alone fails, and a differently cased phrase fails. Failure text is logged
// whole, newlines included. Non-UTF-8 output gives OutputParseError with the offset of the bad
// byte ("abc\xff" gives byte 3). A tool that never started gives ExecuteError carrying the system
// message.
INSTANTIATE_TEST_SUITE_P(
    Outputs, HotspotOutcomeTest,
    ::testing::Values(
        Outcome{"activated", exited(0, activated + hint), {}, {info_line("Created hotspot named Stow-Box")}},
        Outcome{"activated_with_failing_status", exited(10, activated), {}, {info_line("Created hotspot named Stow-Box")}},
        Outcome{"status_zero_without_output", exited(0), std::unexpected(HotspotError::ActivateError),
                {error_line("Failed to start hotspot: ")}},
        Outcome{"phrase_on_standard_error_only", exited(0, "", activated), std::unexpected(HotspotError::ActivateError),
                {error_line("Failed to start hotspot: ")}},
        Outcome{"phrase_in_other_case", exited(0, "Successfully Activated\n"),
                std::unexpected(HotspotError::ActivateError),
                {error_line("Failed to start hotspot: Successfully Activated\n")}},
        Outcome{"failure_text_kept_whole", exited(4, "Error: Connection activation failed.\nNo Wi-Fi device found.\n"),
                std::unexpected(HotspotError::ActivateError),
                {error_line("Failed to start hotspot: Error: Connection activation failed.\nNo Wi-Fi device found.\n")}},
        Outcome{"output_not_utf8", exited(0, "abc\xff successfully activated"),
                std::unexpected(HotspotError::OutputParseError),
                {error_line("Failed to parse nmcli output: invalid UTF-8 sequence at byte 3")}},
        Outcome{"not_started", not_started(), std::unexpected(HotspotError::ExecuteError),
                {error_line("Failed to start hotspot: No such file or directory")}}),
    [](const auto& test) { return test.param.name; });

// The 14-byte passphrase is replaced by eight asterisks wherever it occurs whole. In
// "hunter2hunter2hunter2" the first 14 bytes match and are masked, leaving only the trailing
// "hunter2". No complete copy survives anywhere in the captured text.
TEST(HotspotTest, PassphraseEchoedByTheToolIsMaskedInTheLog) {
  FakeRunner tools;
  tools.answer("nmcli", exited(4, "Error: 'hunter2hunter2' is invalid; hunter2hunter2hunter2\n"));
  LogCapture log(target);

  EXPECT_EQ(start_hotspot(settings_with("hunter2hunter2"), tools.runner()),
            std::unexpected(HotspotError::ActivateError));
  EXPECT_THAT(log.lines(), ElementsAre(error_line("Failed to start hotspot: Error: '********' is invalid; ********hunter2\n")));
  EXPECT_THAT(log.all_text(), Not(HasSubstr("hunter2hunter2")));
}

// With no passphrase at all, start_hotspot returns ActivateError without running nmcli and logs
// one error that names both variables.
TEST(HotspotTest, WithoutAnyPassphraseNothingIsRequested) {
  FakeRunner tools;
  LogCapture log(target);

  EXPECT_EQ(start_hotspot(settings_with(std::nullopt, false), tools.runner()),
            std::unexpected(HotspotError::ActivateError));
  EXPECT_THAT(tools.calls(), IsEmpty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, spdlog::level::err);
  EXPECT_THAT(log.lines()[0].text, HasSubstr("STOWBOX_HOTSPOT_PASSWORD"));
  EXPECT_THAT(log.lines()[0].text, HasSubstr("STOWBOX_FALLBACK_HOTSPOT_PASSWORD"));
}

// from_variable picks the source as in settings_with; requested says whether nmcli must be run and
// the start succeed.
struct Passphrase {
  std::string name;
  std::string value;
  bool from_variable;
  bool requested;
};

class HotspotPassphraseTest : public ::testing::TestWithParam<Passphrase> {};

// The rule counts bytes; a short fallback is a deployment error that refuses
// the hotspot without ending the process.
TEST_P(HotspotPassphraseTest, AcceptedFromEightBytes) {
  const Passphrase& p = GetParam();
  FakeRunner tools;
  tools.answer("nmcli", exited(0, activated));
  LogCapture log(target);

  const auto result = start_hotspot(settings_with(p.value, p.from_variable), tools.runner());

  EXPECT_EQ(result.has_value(), p.requested);
  EXPECT_EQ(tools.calls().size(), p.requested ? 1u : 0u);
  if (!p.requested) {
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0].text, HasSubstr("STOWBOX_FALLBACK_HOTSPOT_PASSWORD"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, HotspotPassphraseTest,
    ::testing::Values(Passphrase{"eight_ascii_bytes", "12345678", true, true},
                      Passphrase{"four_two_byte_characters", "\u00e4\u00f6\u00fc\u00df", true, true},
                      Passphrase{"fallback_of_eight_bytes", "fallback", false, true},
                      Passphrase{"fallback_too_short", "short", false, false},
                      Passphrase{"fallback_empty", "", false, false}),
    [](const auto& test) { return test.param.name; });

// Passphrases under eight bytes that count as coming from STOWBOX_HOTSPOT_PASSWORD.
class HotspotShortPassphraseDeathTest : public ::testing::TestWithParam<std::string> {};

// EXPECT_EXIT runs the call in a child process and expects exit code 1. The pattern lets the
// message break after "environment", and its dots are escaped to match literally.
TEST_P(HotspotShortPassphraseDeathTest, EndsTheProcessBeforeRunningTheTool) {
  FakeRunner tools;
  EXPECT_EXIT((void)start_hotspot(settings_with(GetParam()), tools.runner()), ::testing::ExitedWithCode(1),
              "The password provided for the hotspot by the STOWBOX_HOTSPOT_PASSWORD environment\n.*"
              "variable is too short\\. Minimum length required is 8 characters\\.");
  EXPECT_THAT(tools.calls(), IsEmpty());
}

// Seven ASCII bytes, nothing at all, and three characters that take seven
// bytes between them.
INSTANTIATE_TEST_SUITE_P(Lengths, HotspotShortPassphraseDeathTest,
                         ::testing::Values("1234567", "", "\u00e4\u00f6\u00fcx"));

// variable and fallback are the values given to the two environment variables, with nullopt
// standing for an absent one. passphrase and from_variable are the settings expected back.
struct SettingsCase {
  std::string name;
  std::optional<std::string> variable;
  std::optional<std::string> fallback;
  std::optional<std::string> passphrase;
  bool from_variable;
};

class HotspotSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// The primary variable is read first, and the fallback only when the primary gives no usable
// value.
TEST_P(HotspotSettingsTest, VariableFirstThenTheFallback) {
  ScopedEnvironment environment;
  environment.set("STOWBOX_HOTSPOT_PASSWORD", GetParam().variable);
  environment.set("STOWBOX_FALLBACK_HOTSPOT_PASSWORD", GetParam().fallback);
  const HotspotSettings settings = read_hotspot_settings();
  EXPECT_EQ(settings.passphrase, GetParam().passphrase);
  EXPECT_EQ(settings.passphrase_from_variable, GetParam().from_variable);
}

// An empty primary variable still counts as a value and wins. A primary value that is not valid
// UTF-8 is passed over for the fallback. With neither variable set, the passphrase is nullopt and
// from_variable is false.
INSTANTIATE_TEST_SUITE_P(
    Sources, HotspotSettingsTest,
    ::testing::Values(SettingsCase{"variable", "from variable", "from fallback", "from variable", true},
                      SettingsCase{"empty_variable_is_a_value", "", "from fallback", "", true},
                      SettingsCase{"fallback", std::nullopt, "from fallback", "from fallback", false},
                      SettingsCase{"variable_not_utf8", "\xff\xfe", "from fallback", "from fallback", false},
                      SettingsCase{"none", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace stowbox::utils::hotspot
