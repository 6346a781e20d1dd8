/*
 * Checks the drive utilities against a fake process runner and captured log lines. Covered are the
 * decoding of the block-device listing from stored JSON and the filter that keeps shareable
 * partitions, then get_drive_list, the argument refusals, mount_drive and unmount_drive. Tests
 * that touch the file system run in a fresh temporary working directory, because the mount root is
 * created as mount under the current directory. Failure cases are tables: each row gives canned
 * tool outcomes plus the exact error and log lines expected, which pins down the order of steps
 * and what is left behind after a failure.
 */
#include "utils/drives.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_runner.hpp"
#include "support/log_capture.hpp"

namespace stowbox::utils::drives {
namespace {

namespace fs = std::filesystem;
using models::drives::Drive;
using models::errors::DrivesError;
using stowbox::testing::error_line;
using stowbox::testing::exited;
using stowbox::testing::FakeRunner;
using stowbox::testing::info_line;
using stowbox::testing::LogCapture;
using stowbox::testing::LogLine;
using stowbox::testing::not_started;
using stowbox::testing::RunOutcome;
using stowbox::testing::warn_line;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Built from the compile-time path of this source, not the working directory, because the scratch
// tests change the working directory. From tests/unit/utils this resolves to
// tests/unit/fixtures/lsblk.
const fs::path fixture_directory = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "lsblk";

std::string read_fixture(std::string_view name) {
  std::ifstream in(fixture_directory / name, std::ios::binary);
  // EXPECT does not stop the test: a file that can't be opened marks the test failed and yields an
  // empty text, which then also fails to decode.
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the names are compared where a case checks which partitions are kept and in what order.
std::vector<std::string> names_of(const std::vector<Drive>& drives) {
  std::vector<std::string> names;
  for (const Drive& drive : drives) names.push_back(drive.name);
  return names;
}

// Runs each test in a fresh, empty working directory, where the mount root
// and the drive directories are created.
class ScratchDirectoryTest : public ::testing::Test {
 protected:
  // The previous directory is saved first so TearDown can go back to it. mkdtemp fills in the
  // XXXXXX in place, and canonical resolves any link in the temp path so that absolute paths
  // reported by the code compare equal to scratch().
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "stowbox-drives-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = fs::canonical(pattern);
    fs::current_path(scratch_);
  }
  // Leaves the scratch directory before removing it, so the next test does not start inside a
  // deleted directory.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(scratch_);
  }

  [[nodiscard]] const fs::path& scratch() const { return scratch_; }

 private:
  fs::path previous_;
  fs::path scratch_;
};

// Ways the working directory can stand in the way.
void dangling_mount_root() { fs::create_directory_symlink("nowhere", "mount"); }
// A regular file named mount, so anything created beneath it fails with Not a directory.
void file_as_mount_root() { std::ofstream("mount") << "not a directory"; }
// The mount root is a real directory, but the drive's own entry is a regular file.
void file_as_drive_directory() {
  fs::create_directory("mount");
  std::ofstream("mount/USB") << "not a directory";
}

// ---- Decoding and filtering the block-device listing -----------------------

struct ListingCase {
  std::string fixture;
  // The names shareable_drives must return for the fixture, in order.
  std::vector<std::string> listed;
};

class DriveListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(DriveListingTest, ListsOnlyShareablePartitions) {
  // On failure, listing.error() is printed so the decoder's message shows up.
  const auto listing = parse_lsblk_output(read_fixture(GetParam().fixture));
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(names_of(shareable_drives(*listing)), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DriveListingTest,
    ::testing::Values(
        // Loop devices, the SD card's /boot/firmware and / partitions and a
        // swap device without children: nothing to share.
        ListingCase{"board_sd_card_only.json", {}},
        // sda3 has no label; sdb carries its file system without a partition
        // table, so it has no children and is not listed.
        ListingCase{"board_with_usb_disks.json", {"sda1", "sda2", "sda4"}},
        // Non-objects, null required fields and a number where a size belongs
        // are dropped; /boot and /bootstrap are the board's own; a device
        // named exactly "loop" goes with its children.
        ListingCase{"children_edge_cases.json", {"sdc4", "sdc6", "sdc7"}}),
    [](const auto& test) {
      // Names the instance after the fixture's stem, so board_sd_card_only.json gives
      // board_sd_card_only, because test names may not contain a dot.
      std::string name = test.param.fixture.substr(0, test.param.fixture.find('.'));
      return name;
    });

// Texts come through byte for byte, including the non-ASCII label and the size strings. The
// unmounted sda2 leaves its three mount-related fields empty ({}).
TEST(DriveListingTest, KeepsEveryTextAsTheToolPrintedIt) {
  const auto listing = parse_lsblk_output(read_fixture("board_with_usb_disks.json"));
  ASSERT_TRUE(listing) << listing.error();
  const std::vector<Drive> drives = shareable_drives(*listing);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0], (Drive{"5E1A-3C07", "sda1", "MUSIC", "/dev/sda1", "/media/pi/MUSIC", "29.8G", "12.4G",
                              "brw-rw----"}));
  EXPECT_EQ(drives[1], (Drive{"9d2c6c11-7d3f-4c5e-8a4e-2b8f0f6a1d93", "sda2", "Fotos 2023 ü", "/dev/sda2", {}, {}, {},
                              "brw-rw----"}));
}

// Only the tool's own key names are read, so sdc6's keys mount, size and used, which are this
// program's output names, leave those fields empty.
TEST(DriveListingTest, ReadsOnlyTheToolsKeyNames) {
  const auto listing = parse_lsblk_output(read_fixture("children_edge_cases.json"));
  ASSERT_TRUE(listing) << listing.error();
  const std::vector<Drive> drives = shareable_drives(*listing);
  ASSERT_EQ(names_of(drives), (std::vector<std::string>{"sdc4", "sdc6", "sdc7"}));
  // Missing optional keys are absent, like null ones.
  EXPECT_EQ(drives[0], (Drive{"aaaa-0014", "sdc4", "bare", "/dev/sdc4", {}, {}, {}, "brw-rw----"}));
  // "mount", "size" and "used" are our output names, not the tool's; the
  // partition's own children are not looked at.
  EXPECT_EQ(drives[1], (Drive{"aaaa-0016", "sdc6", "clientkeys", "/dev/sdc6", {}, {}, {}, "brw-rw----"}));
}

// Only exactly / and anything starting with the characters /boot are dropped. The test works on
// characters, not path components, so /bootstrap is dropped too. Kept are //, /Boot, /srv/boot,
// the empty string and no mount point at all.
TEST(DriveListingTest, MountPointFilterIsAPlainPrefixTest) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"/", false},         {"/boot", false},      {"/boot/firmware", false}, {"/bootstrap", false},
      {std::nullopt, true}, {"/home", true},       {"/media/usb", true},      {"//", true},
      {"/Boot", true},      {"/srv/boot", true},   {"", true},
  };
  for (const auto& [mount, listed] : cases) {
    // One device with one partition, where only the mount point varies from row to row.
    LSBLKOutput listing{{BlockDevice{"sda", std::vector<Drive>{Drive{"u", "sda1", "l", "/dev/sda1", mount, {}, {}, "m"}}}}};
    // A row with no mount point prints (none) in the failure message.
    EXPECT_EQ(shareable_drives(listing).size(), listed ? 1u : 0u) << mount.value_or("(none)");
  }
}

struct MalformedCase {
  std::string name;
  std::string text;  // the output, or the fixture file holding it when it ends in .json
  std::string description;  // a piece of the error description
};

// Needs the scratch directory because get_drive_list also creates the mount root before or while
// decoding.
class MalformedListingTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<MalformedCase> {};

// Any decoding failure fails the whole call, not only the offending device. It yields exactly one
// error-level line with a fixed prefix and the decoder's own description.
TEST_P(MalformedListingTest, FailsTheWholeDiscoveryWithParseError) {
  FakeRunner tools;
  const std::string& text = GetParam().text;
  // A text ending in .json is read from the fixture directory; anything else is used directly as
  // lsblk's standard output.
  tools.answer("lsblk", exited(0, text.ends_with(".json") ? read_fixture(text) : text));
  LogCapture log("stowbox::utils::drives");

  const auto result = get_drive_list(tools.runner());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DrivesError::ParseError);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, spdlog::level::err);
  EXPECT_THAT(log.lines()[0].text, StartsWith("Failed to parse lsblk output: "));
  EXPECT_THAT(log.lines()[0].text, HasSubstr(GetParam().description));
}

// Byte offsets count from zero, and the end of the input counts as a position. The empty text
// fails at byte 0, and the three-character blank text at byte 3. With 40 opening brackets, the
// nesting error comes at byte 32, long before any closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Outputs, MalformedListingTest,
    ::testing::Values(MalformedCase{"empty", "", "incomplete JSON at byte 0"},
                      MalformedCase{"blank", " \n\t", "incomplete JSON at byte 3"},
                      MalformedCase{"truncated", "malformed_truncated.json", "incomplete JSON at byte"},
                      MalformedCase{"trailing_text", "malformed_trailing_text.json", "extra data at byte 26"},
                      MalformedCase{"top_level_array", "[]", "expected an object, found an array"},
                      MalformedCase{"no_blockdevices", "malformed_missing_blockdevices.json",
                                    "missing field `blockdevices`"},
                      MalformedCase{"blockdevices_object", R"({"blockdevices": {}})", "expected an array"},
                      MalformedCase{"device_not_object", R"({"blockdevices": [1]})",
                                    "blockdevices[0]: expected an object, found a number"},
                      MalformedCase{"device_without_name", "malformed_device_without_name.json",
                                    "blockdevices[1]: missing field `name`"},
                      MalformedCase{"name_null", "malformed_name_not_string.json",
                                    "blockdevices[0].name: expected a string, found null"},
                      MalformedCase{"children_string", "malformed_children_not_array.json",
                                    "blockdevices[0].children: expected an array or null, found a string"},
                      MalformedCase{"too_deep", std::string(40, '[') + std::string(40, ']'), "too deep at byte 32"}),
    [](const auto& test) { return test.param.name; });

// ---- get_drive_list --------------------------------------------------------

class DriveListTest : public ScratchDirectoryTest {};

// Checks the exact lsblk argument list, that the mount root is created under the working directory
// and reported as an absolute path, and that success writes no log line.
TEST_F(DriveListTest, RunsTheToolOnceAndReportsTheCreatedMountRoot) {
  FakeRunner tools;
  tools.answer("lsblk", exited(0, read_fixture("board_with_usb_disks.json")));
  LogCapture log("stowbox::utils::drives");

  const auto result = get_drive_list(tools.runner());

  ASSERT_TRUE(result);
  // The outer ElementsAre has one element, so lsblk must run exactly once.
  EXPECT_THAT(tools.calls(), ElementsAre(ElementsAre("lsblk", "-J", "-o", "UUID,NAME,LABEL,PATH,MOUNTPOINT,FSSIZE,FSUSED,MODE")));
  EXPECT_EQ(names_of(result->drives), (std::vector<std::string>{"sda1", "sda2", "sda4"}));
  // The returned root is absolute even though it is created relative to the working directory.
  EXPECT_EQ(result->mount_root, (scratch() / "mount").string());
  EXPECT_TRUE(fs::is_directory(scratch() / "mount"));
  EXPECT_THAT(log.lines(), IsEmpty());
}

// An exit status of 1 with text on standard error is ignored as long as standard output decodes.
TEST_F(DriveListTest, UsesOutputThatDecodesWhateverTheExitStatus) {
  FakeRunner tools;
  tools.answer("lsblk", exited(1, R"({"blockdevices": []})", "lsblk: something odd\n"));
  const auto result = get_drive_list(tools.runner());
  ASSERT_TRUE(result);
  EXPECT_THAT(result->drives, IsEmpty());
}

// A runner error means the program never started. The error code's message ends the log line, and
// the result is IOError rather than ParseError.
TEST_F(DriveListTest, ToolThatCannotStartIsAnIOError) {
  FakeRunner tools;
  tools.answer("lsblk", not_started());
  LogCapture log("stowbox::utils::drives");

  const auto result = get_drive_list(tools.runner());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DrivesError::IOError);
  EXPECT_THAT(log.lines(), ElementsAre(error_line("Failed to execute lsblk command: No such file or directory")));
}

// mount is a link to elsewhere, and the reported root is the link's target, so links in the root
// are resolved.
TEST_F(DriveListTest, ReportsTheMountRootWithLinksResolved) {
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "mount");
  FakeRunner tools;
  tools.answer("lsblk", exited(0, R"({"blockdevices": []})"));
  const auto result = get_drive_list(tools.runner());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mount_root, (scratch() / "elsewhere").string());
}

// A link to a missing target can neither be used nor replaced by a directory. The call fails with
// IOError and logs nothing.
TEST_F(DriveListTest, DanglingMountRootLinkIsAnIOErrorWithoutALogLine) {
  dangling_mount_root();
  FakeRunner tools;
  tools.answer("lsblk", exited(0, R"({"blockdevices": []})"));
  LogCapture log("stowbox::utils::drives");

  const auto result = get_drive_list(tools.runner());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DrivesError::IOError);
  EXPECT_THAT(log.lines(), IsEmpty());
  // nowhere must not exist afterwards, so directory creation did not follow the link to make its
  // target.
  EXPECT_FALSE(fs::exists("nowhere"));
}

// ---- Argument checks -------------------------------------------------------

struct RefusedArguments {
  std::string device_path;
  std::string directory_name;
};

class DriveArgumentTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<RefusedArguments> {};

// Both calls get the same refused pair. No tool call, no log line and an empty scratch directory
// show that the checks run before any directory is made or any tool is started.
TEST_P(DriveArgumentTest, RefusedBeforeAnythingIsCreatedOrRun) {
  const auto& [device_path, directory_name] = GetParam();
  FakeRunner tools;
  LogCapture log("stowbox::utils::drives");

  const auto mounted = mount_drive(device_path, directory_name, tools.runner());
  const auto unmounted = unmount_drive(device_path, directory_name, tools.runner());

  ASSERT_FALSE(mounted);
  EXPECT_EQ(mounted.error(), DrivesError::MountError);
  ASSERT_FALSE(unmounted);
  EXPECT_EQ(unmounted.error(), DrivesError::UnmountError);
  EXPECT_THAT(tools.calls(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_TRUE(fs::is_empty(scratch())) << "something was created";
}

// A directory name must be a single plain path component: empty, ., .., anything with a slash and
// anything with an embedded NUL are refused. A device path starting with a dash is refused because
// the tools would read it as an option. So is a device path whose embedded NUL would hide such an
// option.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DriveArgumentTest,
    ::testing::Values(RefusedArguments{"/dev/sda1", ""}, RefusedArguments{"/dev/sda1", "."},
                      RefusedArguments{"/dev/sda1", ".."}, RefusedArguments{"/dev/sda1", "a/b"},
                      RefusedArguments{"/dev/sda1", "../../etc"}, RefusedArguments{"/dev/sda1", "USB/"},
                      RefusedArguments{"/dev/sda1", "/"},
                      // A NUL byte would make ".." out of "..\0x" at the system call.
                      RefusedArguments{"/dev/sda1", std::string("..\0x", 4)},
                      RefusedArguments{"-o", "USB"}, RefusedArguments{"--bind", "USB"},
                      RefusedArguments{"-", "USB"}, RefusedArguments{std::string("/dev/sda1\0-o", 12), "USB"}));

// ---- mount_drive -----------------------------------------------------------

class MountDriveTest : public ScratchDirectoryTest {};

// The mount runs read-write on the relative path mount/<name>, and chmod a+rw follows. A name
// containing a space stays one argument in both calls.
TEST_F(MountDriveTest, MountsReadWriteThenOpensTheDirectoryToEveryone) {
  FakeRunner tools;
  LogCapture log("stowbox::utils::drives");

  const auto result = mount_drive("/dev/sda1", "USB stick", tools.runner());

  ASSERT_TRUE(result);
  EXPECT_THAT(tools.calls(), ElementsAre(ElementsAre("mount", "-o", "rw", "/dev/sda1", "mount/USB stick"),
                                         ElementsAre("chmod", "a+rw", "mount/USB stick")));
  EXPECT_TRUE(fs::is_directory("mount/USB stick"));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(MountDriveTest, CreatesDirectoriesWithTheUsualModeLessTheMask) {
  // With umask 002, directories requested with the usual 0777 come out 0775. The old mask is
  // restored before any ASSERT, so an early return can't leave it changed for later tests.
  const mode_t previous = ::umask(002);
  FakeRunner tools;
  const auto result = mount_drive("/dev/sda1", "USB", tools.runner());
  ::umask(previous);
  ASSERT_TRUE(result);
  EXPECT_EQ(fs::status("mount").permissions(), fs::perms(0775));
  EXPECT_EQ(fs::status("mount/USB").permissions(), fs::perms(0775));
}

// An existing entry with the drive's name is not replaced or checked, even when it is a regular
// file, and both tools still run.
TEST_F(MountDriveTest, UsesAnExistingEntryOfThatNameUnchanged) {
  fs::create_directory("mount");
  std::ofstream("mount/USB") << "a file in the way";
  FakeRunner tools;
  const auto result = mount_drive("/dev/sda1", "USB", tools.runner());
  ASSERT_TRUE(result);
  EXPECT_EQ(tools.calls().size(), 2u);
}

struct MountFailure {
  std::string name;
  RunOutcome mount;
  RunOutcome chmod;
  DrivesError error;
  std::vector<LogLine> log;
  // Whether the row expects chmod to be called after mount; it is never called once mount has
  // failed.
  bool chmod_runs;
};

class MountFailureTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<MountFailure> {};

TEST_P(MountFailureTest, ReportsTheRowsErrorAndLogLineAndKeepsTheDirectory) {
  FakeRunner tools;
  tools.answer("mount", GetParam().mount);
  tools.answer("chmod", GetParam().chmod);
  LogCapture log("stowbox::utils::drives");

  const auto result = mount_drive("/dev/sda1", "USB", tools.runner());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(log.lines(), GetParam().log);
  // One call means only mount ran; two means chmod followed.
  EXPECT_EQ(tools.calls().size(), GetParam().chmod_runs ? 2u : 1u);
  // Nothing is undone: the directory (and, for chmod, the mount) stays.
  EXPECT_TRUE(fs::is_directory("mount/USB"));
}

// A tool that fails to start logs at error level and returns IOError. A started tool with a
// non-zero or missing exit status logs a warning with its standard error appended, and returns
// MountError. Standard output is never used, so output only on stdout leaves the message bare.
// Standard error that is not valid UTF-8 is replaced by the text Failed to parse stderr.
INSTANTIATE_TEST_SUITE_P(
    Rows, MountFailureTest,
    ::testing::Values(
        MountFailure{"mount_not_started", not_started(), exited(0), DrivesError::IOError,
                     {error_line("Failed to execute mount command: No such file or directory")}, false},
        MountFailure{"mount_fails",
                     exited(32, "", "mount: /srv/mount/USB: special device /dev/sda1 does not exist.\n"), exited(0),
                     DrivesError::MountError,
                     {warn_line("Failed to mount drive mount: /srv/mount/USB: special device /dev/sda1 does not exist.\n")},
                     false},
        MountFailure{"mount_fails_with_output_only", exited(1, "mounted?\n", ""), exited(0), DrivesError::MountError,
                     {warn_line("Failed to mount drive ")}, false},
        MountFailure{"mount_stderr_not_utf8", exited(32, "", "mount: \xff\xfe label\n"), exited(0),
                     DrivesError::MountError, {warn_line("Failed to mount drive Failed to parse stderr")}, false},
        MountFailure{"mount_killed", RunOutcome(utils::ProcessResult{std::nullopt, "", ""}), exited(0),
                     DrivesError::MountError, {warn_line("Failed to mount drive ")}, false},
        MountFailure{"chmod_not_started", exited(0), not_started(std::errc::permission_denied), DrivesError::IOError,
                     {error_line("Failed to execute chmod command: Permission denied")}, true},
        MountFailure{"chmod_fails", exited(0),
                     exited(1, "", "chmod: changing permissions of 'mount/USB': Read-only file system\n"),
                     DrivesError::MountError,
                     {warn_line("Failed to change mounted drive permissions chmod: changing permissions of "
                                "'mount/USB': Read-only file system\n")},
                     true}),
    [](const auto& test) { return test.param.name; });

struct BlockedDirectory {
  std::string name;
  // Shapes the working directory before the call; log is the single expected line.
  void (*prepare)();
  LogLine log;
};

class MountDirectoryTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<BlockedDirectory> {};

// A dangling mount link fails at creating the mount root with File exists. A file named mount gets
// past that step, and the failure comes from creating mount/USB, with Not a directory.
TEST_P(MountDirectoryTest, DirectoryThatCannotBeCreatedIsAMountErrorBeforeAnyTool) {
  GetParam().prepare();
  FakeRunner tools;
  LogCapture log("stowbox::utils::drives");

  const auto result = mount_drive("/dev/sda1", "USB", tools.runner());

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), DrivesError::MountError);
  EXPECT_THAT(log.lines(), ElementsAre(GetParam().log));
  EXPECT_THAT(tools.calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MountDirectoryTest,
    ::testing::Values(BlockedDirectory{"mount_root", dangling_mount_root,
                                       error_line("Failed to create mount target parent directory: File exists")},
                      BlockedDirectory{"drive_directory", file_as_mount_root,
                                       error_line("Failed to create mount target directory: Not a directory")}),
    [](const auto& test) { return test.param.name; });

// ---- unmount_drive ---------------------------------------------------------

struct UnmountCase {
  std::string name;
  RunOutcome umount;
  std::optional<std::string> directory_content;  // nothing: no directory at all
  // The expected return value. directory_remains says whether mount/USB exists afterwards.
  std::expected<void, DrivesError> result;
  bool directory_remains;
  // Log lines; "{dir}" stands for the drive directory's absolute path.
  std::vector<LogLine> log;
  void (*prepare)() = nullptr;  // sets up the working directory instead
};

class UnmountDriveTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<UnmountCase> {};

// Cleanup of mount/USB is tried once umount has run, whatever its status. An empty directory is
// removed with an info line, while one holding files stays. Only after that is the exit status
// turned into an error, which is why the info line comes before the warning.
TEST_P(UnmountDriveTest, CleansUpBeforeLookingAtTheStatus) {
  const UnmountCase& c = GetParam();
  // Rows with prepare leave directory_content empty and build the working directory themselves.
  if (c.prepare != nullptr) c.prepare();
  if (c.directory_content) {
    fs::create_directories("mount/USB");
    // An empty content string makes an empty directory; otherwise one file of that name is written
    // inside it.
    if (!c.directory_content->empty()) std::ofstream("mount/USB/" + *c.directory_content) << "data";
  }
  FakeRunner tools;
  tools.answer("umount", c.umount);
  LogCapture log("stowbox::utils::drives");

  const auto result = unmount_drive("/dev/sda1", "USB", tools.runner());

  EXPECT_EQ(result, c.result);
  // umount gets only the device path, never the directory.
  EXPECT_THAT(tools.calls(), ElementsAre(ElementsAre("umount", "/dev/sda1")));
  EXPECT_EQ(fs::exists("mount/USB"), c.directory_remains);
  std::vector<LogLine> expected = c.log;
  // The drive directory's absolute path is known only at run time, so the {dir} marker is filled
  // in here. Only its first occurrence in each line is replaced.
  for (LogLine& line : expected) {
    if (const auto at = line.text.find("{dir}"); at != std::string::npos) {
      line.text.replace(at, 5, (scratch() / "mount" / "USB").string());
    }
  }
  EXPECT_EQ(log.lines(), expected);
}

// The busy case turns on the phrase target is busy inside standard error. The not-mounted text is
// an ordinary failure.
const std::string busy_text = "umount: /srv/mount/USB: target is busy.\n";
const std::string not_mounted_text = "umount: /dev/sda1: not mounted.\n";

// A busy target returns TargetBusy with no log line. Any other non-zero or missing status returns
// UnmountError with a warning carrying standard error. If cleanup itself fails, because a file
// sits where the drive directory belongs or the mount root dangles, the result is IOError even
// though umount exited 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnmountDriveTest,
    ::testing::Values(
        UnmountCase{"removes_empty_directory", exited(0), "", {}, false,
                    {info_line("Removed directory of unmounted drive: {dir}")}},
        UnmountCase{"no_directory", exited(0), std::nullopt, {}, false, {}},
        UnmountCase{"keeps_directory_with_files", exited(0), "notes.txt", {}, true, {}},
        UnmountCase{"busy", exited(32, "", busy_text), "notes.txt", std::unexpected(DrivesError::TargetBusy), true,
                    {}},
        // The phrase is matched as written, letter case included.
        UnmountCase{"busy_other_case", exited(32, "", "umount: Target Is Busy\n"), "notes.txt",
                    std::unexpected(DrivesError::UnmountError), true,
                    {warn_line("Failed to unmount drive umount: Target Is Busy\n")}},
        // An empty leftover of a failed mount goes even though umount failed.
        UnmountCase{"not_mounted_removes_leftover", exited(32, "", not_mounted_text), "",
                    std::unexpected(DrivesError::UnmountError), false,
                    {info_line("Removed directory of unmounted drive: {dir}"),
                     warn_line("Failed to unmount drive " + not_mounted_text)}},
        UnmountCase{"stderr_not_utf8", exited(32, "", "target is busy \xff"), "notes.txt",
                    std::unexpected(DrivesError::UnmountError), true,
                    {warn_line("Failed to unmount drive Failed to parse stderr")}},
        UnmountCase{"killed", RunOutcome(utils::ProcessResult{std::nullopt, "", ""}), std::nullopt,
                    std::unexpected(DrivesError::UnmountError), false, {warn_line("Failed to unmount drive ")}},
        // Nothing else happens when the tool cannot start: the empty
        // directory stays.
        UnmountCase{"not_started", not_started(), "", std::unexpected(DrivesError::IOError), true,
                    {error_line("Failed to execute unmount on /dev/sda1 command: No such file or directory")}},
        // The tool has run by the time these fail, and its status is lost.
        UnmountCase{"file_in_place_of_directory", exited(0), std::nullopt, std::unexpected(DrivesError::IOError),
                    true, {}, file_as_drive_directory},
        UnmountCase{"no_mount_root", exited(0), std::nullopt, std::unexpected(DrivesError::IOError), false, {},
                    dangling_mount_root}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace stowbox::utils::drives
