/*
 * Tests run_process by starting real system programs. It checks that both outputs and the exit
 * code are captured, that arguments go through with no shell, that a child killed by a signal has
 * no exit code, and that start failures come back as std::error_code values. Other tests check the
 * child's starting state: standard input on /dev/null, no descriptors inherited beyond the first
 * three, LC_ALL forced to C.UTF-8 with LANGUAGE removed, no blocked signals, and both pipes read
 * together.
 */
#include "utils/process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scoped_environment.hpp"

namespace stowbox::utils {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;
using stowbox::testing::ScopedEnvironment;

// Passes the argument list straight to run_process.
std::expected<ProcessResult, std::error_code> run(const std::vector<std::string>& arguments) {
  return run_process(arguments);
}

// Splits on newlines; getline fails at end of input, so a trailing newline adds no empty last
// element.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A nonzero exit code such as 3 makes succeeded() false, while both streams are still captured
// separately.
TEST(ProcessTest, CapturesBothOutputsAndTheExitCode) {
  const auto result = run({"sh", "-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(result->standard_output, "out");
  EXPECT_EQ(result->standard_error, "err");
}

// printf repeats its format for each argument, so each argument shows up bracketed. The empty one
// shows as [], and "$HOME", "*" and "; echo hi" stay literal where a shell would have expanded or
// split them.
TEST(ProcessTest, PassesEveryArgumentAsItIsWithoutAShell) {
  const auto result = run({"printf", "[%s]", "a  b", "", "-x", "$HOME", "*", "; echo hi"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(result->standard_output, "[a  b][][-x][$HOME][*][; echo hi]");
}

// The shell sends SIGKILL to itself, so no exit status exists; exit_code is nullopt and
// succeeded() reports failure.
TEST(ProcessTest, ProgramEndedBySignalHasNoExitCode) {
  const auto result = run({"sh", "-c", "kill -KILL $$"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exit_code, std::nullopt);
  EXPECT_FALSE(result->succeeded());
}

// readlink of fd 0 shows the file the child's standard input is attached to.
TEST(ProcessTest, StandardInputIsDevNull) {
  const auto result = run({"readlink", "/proc/self/fd/0"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->standard_output, "/dev/null\n");
}

TEST(ProcessTest, ChildSeesNoDescriptorOfOursBeyondTheStandardThree) {
  // Like the server's sockets: a listening socket and a file opened without
  // close-on-exec, moved to numbers a leak would keep in the child.
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(socket_fd, 1), 0);
  const int file_fd = ::open("/proc/self/status", O_RDONLY);
  ASSERT_GE(file_fd, 0);
  constexpr int leaked_socket = 200;
  constexpr int leaked_file = 201;
  ASSERT_EQ(::dup2(socket_fd, leaked_socket), leaked_socket);
  ASSERT_EQ(::dup2(file_fd, leaked_file), leaked_file);
  ::close(socket_fd);
  ::close(file_fd);

  // The two duplicates stay open until after the run, so they exist at the moment the child
  // starts.
  const auto result = run({"ls", "/proc/self/fd"});

  ::close(leaked_socket);
  ::close(leaked_file);
  ASSERT_TRUE(result) << result.error().message();
  std::set<int> seen;
  // Each line of the listing is a descriptor number; stoi throws on any other text.
  for (const std::string& line : lines_of(result->standard_output)) seen.insert(std::stoi(line));
  // ls itself holds one descriptor on the directory it lists; it takes the
  // lowest free number, so any leak pushes the count past four.
  EXPECT_THAT(seen, Not(Contains(leaked_socket)));
  EXPECT_THAT(seen, Not(Contains(leaked_file)));
  EXPECT_TRUE(seen.contains(0) && seen.contains(1) && seen.contains(2)) << result->standard_output;
  EXPECT_LE(seen.size(), 4u) << result->standard_output;
}

TEST(ProcessTest, ReadsBothPipesTogether) {
  // Each output is far beyond a pipe's buffer: a runner that read one pipe to
  // its end before the other would leave the child blocked on the other one.
  // `timeout` turns that hang into a failure instead of a stuck test.
  const auto result = run({"timeout", "20", "sh", "-c",
                           "head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_EQ(result->standard_output.size(), 1048576u);
  // Standard error gets two writes of 1048576 bytes (2097152 in all), and standard output gets
  // one.
  EXPECT_EQ(result->standard_error.size(), 2097152u);
}

// LC_ALL is replaced by C.UTF-8 and occurs once, and LANGUAGE is dropped. LANG and unrelated
// variables reach the child unchanged.
TEST(ProcessTest, ToolsRunInTheUtf8CLocaleWithTheRestOfOurEnvironment) {
  ScopedEnvironment environment;
  environment.set("LC_ALL", "de_DE.UTF-8");
  environment.set("LANGUAGE", "de:fr");
  environment.set("LANG", "de_DE.UTF-8");
  environment.set("STOWBOX_PROBE", "kept as it is");

  const auto result = run({"env"});

  ASSERT_TRUE(result) << result.error().message();
  const std::vector<std::string> lines = lines_of(result->standard_output);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("LC_ALL="); }), 1);
  EXPECT_THAT(lines, Contains("LC_ALL=C.UTF-8"));
  EXPECT_THAT(lines, Not(Contains(StartsWith("LANGUAGE="))));
  EXPECT_THAT(lines, Contains("LANG=de_DE.UTF-8"));
  EXPECT_THAT(lines, Contains("STOWBOX_PROBE=kept as it is"));
}

// SIGTERM is blocked in this thread around the call and restored right after. The child's SigBlk
// mask still reads all zero, so the blocked set is not passed on.
TEST(ProcessTest, ChildStartsWithNoSignalBlocked) {
  sigset_t blocked;
  sigset_t previous;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const auto result = run({"grep", "^SigBlk:", "/proc/self/status"});
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->standard_output, "SigBlk:\t0000000000000000\n");
}

// A command that must fail to start, with the errc its error_code must compare equal to.
struct StartFailure {
  std::string name;
  std::vector<std::string> arguments;
  std::errc error;
};

// Programs that cannot be started, looked up through a PATH of our own.
class ProcessStartTest : public ::testing::TestWithParam<StartFailure> {
 protected:
  // Creates a private temporary directory holding a script without execute permission and an
  // executable file with no interpreter line. PATH is set to that directory alone, so bare names
  // resolve there. mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is
  // passed.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "stowbox-process-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    bin_ = pattern;
    write_tool("not-executable", "#!/bin/sh\necho ran\n", fs::perms(0644));
    write_tool("not-a-program", "\x01\x02\x03 no interpreter line\n", fs::perms(0755));
    environment_.set("PATH", bin_.string());
  }
  // Removes the directory together with both files.
  void TearDown() override { fs::remove_all(bin_); }

 private:
  void write_tool(const std::string& name, const std::string& content, fs::perms permissions) {
    std::ofstream(bin_ / name) << content;
    fs::permissions(bin_ / name, permissions);
  }

  fs::path bin_;
  ScopedEnvironment environment_;
};

TEST_P(ProcessStartTest, ReportsTheOperatingSystemError) {
  const auto result = run(GetParam().arguments);
  // If the program did start, the message prints its exit code, or -1 when it had none.
  ASSERT_FALSE(result) << "started, exit code " << result->exit_code.value_or(-1);
  EXPECT_TRUE(result.error() == GetParam().error) << result.error().message();
}

// A missing program gives no_such_file_or_directory, whether looked up through PATH or given as an
// absolute path. A file without execute permission gives permission_denied, and an unrecognised
// file format gives executable_format_error. An empty argument list or an empty program name gives
// invalid_argument.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProcessStartTest,
    ::testing::Values(StartFailure{"missing", {"stowbox-no-such-tool"}, std::errc::no_such_file_or_directory},
                      StartFailure{"missing_absolute", {"/nonexistent/tool"}, std::errc::no_such_file_or_directory},
                      StartFailure{"not_executable", {"not-executable"}, std::errc::permission_denied},
                      StartFailure{"not_a_program", {"not-a-program"}, std::errc::executable_format_error},
                      StartFailure{"no_arguments", {}, std::errc::invalid_argument},
                      StartFailure{"empty_name", {""}, std::errc::invalid_argument}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace stowbox::utils
