/*
 * Tests list_within and join_path on a real temporary tree of directories, regular files, a hidden
 * file, a FIFO and symlinks. The links point inside the drive, to a subdirectory and out of the
 * mount root. Listings are flattened by name into Entry values, so kind, size and mode are
 * compared as one map. Cases cover what each entry type reports, how the drive path and the
 * requested path combine and are kept inside the mount root, replacement of invalid UTF-8 in
 * names, and sizes past 32 bits.
 */
#include "utils/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace stowbox::utils::files {
namespace {

namespace fs = std::filesystem;
using models::errors::FilesError;
using models::files::DriveList;
using std::string_literals::operator""s;

// What the listing says about one entry.
struct Entry {
  bool folder;
  std::uint64_t size;
  // The full mode as listed, with file-type bits such as S_IFDIR, not just the permission bits.
  std::uint32_t permissions;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
    // Switches back to decimal afterwards, so later numbers on the same stream don't print in
    // octal.
    return os << (e.folder ? "folder" : "file") << " size " << e.size << " mode 0" << std::oct << e.permissions
              << std::dec;
  }
};

// Folders get size 0. emplace keeps the first entry for a repeated name, so the separate folder
// and file counts are what would catch a name listed twice.
std::map<std::string, Entry> by_name(const DriveList& list) {
  std::map<std::string, Entry> entries;
  for (const auto& folder : list.folders) entries.emplace(folder.name, Entry{true, 0, folder.permissions});
  for (const auto& file : list.files) entries.emplace(file.name, Entry{false, file.size, file.permissions});
  return entries;
}

// A scratch tree:
//   mount/drive/{sub/deeper/, empty/, notes.txt, .hidden, fifo,
//                link-in -> notes.txt, link-dir -> sub, link-out -> ../../outside}
//   mount/other/          mount2/secret/          outside/passwd
class FilesTest : public testing::Test {
 protected:
  // The FIFO is neither a regular file nor a directory. The three links have relative targets: one
  // in the same directory, one to a subdirectory and one two levels up, out of mount.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "stowbox-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = fs::canonical(pattern);
    mount_ = top_ / "mount";
    drive_ = mount_ / "drive";

    for (const fs::path& dir : {drive_ / "sub" / "deeper", drive_ / "empty", mount_ / "other",
                                top_ / "mount2" / "secret", top_ / "outside"})
      fs::create_directories(dir);
    write_file(drive_ / "notes.txt", "hello");
    write_file(drive_ / ".hidden", "");
    write_file(top_ / "outside" / "passwd", "root:x:0:0");
    ASSERT_EQ(::mkfifo((drive_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("notes.txt", drive_ / "link-in");
    fs::create_symlink("sub", drive_ / "link-dir");
    fs::create_symlink("../../outside", drive_ / "link-out");

    // Fixed modes, whatever the umask.
    ASSERT_EQ(::chmod((drive_ / "sub").c_str(), 0750), 0);
    // 01777 includes the sticky bit, which shows that bits above 0777 are reported too.
    ASSERT_EQ(::chmod((drive_ / "empty").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((drive_ / "notes.txt").c_str(), 0640), 0);
    ASSERT_EQ(::chmod((drive_ / ".hidden").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((drive_ / "fifo").c_str(), 0600), 0);
  }

  void TearDown() override { fs::remove_all(top_); }

  static void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  [[nodiscard]] auto list(const std::string& drive_path, const std::string& path) const {
    // Every listing is confined to top/mount; only the drive path and the requested path vary from
    // case to case.
    return list_within(mount_.string(), drive_path, path);
  }

  fs::path top_, mount_, drive_;
};

TEST_F(FilesTest, ListsEveryEntryWithItsOwnStatus) {
  const auto listing = list(drive_.string(), "");
  ASSERT_TRUE(listing.has_value());
  // Links are files whatever they point to, sized by their own target text;
  // modes keep their file-type bits.
  const std::map<std::string, Entry> expected = {
      {"sub", {true, 0, S_IFDIR | 0750}},
      {"empty", {true, 0, S_IFDIR | 01777}},
      {"notes.txt", {false, 5, S_IFREG | 0640}},
      {".hidden", {false, 0, S_IFREG | 0600}},
      {"fifo", {false, 0, S_IFIFO | 0600}},
      {"link-in", {false, 9, S_IFLNK | 0777}},
      {"link-dir", {false, 3, S_IFLNK | 0777}},
      {"link-out", {false, 13, S_IFLNK | 0777}},
  };
  // Link sizes are the lengths of their target text: notes.txt is 9 bytes, sub is 3 and
  // ../../outside is 13. 0777 is the mode the system reports for a symlink.
  EXPECT_EQ(by_name(*listing), expected);
  // Only sub and empty count as folders; the FIFO and all three links count as files.
  EXPECT_EQ(listing->folders.size(), 2u);
  EXPECT_EQ(listing->files.size(), 6u);
}

// Where each request lands: the listing's names, or the error.
struct Outcome {
  std::optional<FilesError> error;
  std::vector<std::string> names;  // sorted
};

Outcome outcome(const std::expected<DriveList, FilesError>& listing) {
  if (!listing) return {listing.error(), {}};
  Outcome result;
  for (const auto& [name, entry] : by_name(*listing)) result.names.push_back(name);
  return result;
}

TEST_F(FilesTest, ResolvesAndConfinesTheRequestedDirectory) {
  const std::string drive = drive_.string();
  const std::string mount = mount_.string();
  const std::vector<std::string> drive_top = {".hidden", "empty", "fifo", "link-dir", "link-in",
                                              "link-out", "notes.txt", "sub"};
  const std::vector<std::string> sub = {"deeper"};
  const std::vector<std::string> root = {"drive", "other"};
  const std::vector<std::string> none;
  const auto ok = [](std::vector<std::string> names) { return Outcome{std::nullopt, std::move(names)}; };
  const auto refused = [](FilesError error) { return Outcome{error, {}}; };

  // The path is joined onto the drive path and resolved through dots and links, and the result
  // must stay inside mount. From drive, .. lands on mount itself and lists both drives, while
  // ../.. or link-out leaves it. mount2 starts with the same characters as mount but is refused,
  // so confinement compares whole components. Paths that don't resolve give IOError, even ones
  // that would point outside. A resolved target that is not a directory, including a link to a
  // file or the FIFO, gives NotDirectory.
  const std::tuple<std::string, std::string, Outcome> cases[] = {
      {drive, "", ok(drive_top)},
      {drive + "/", "", ok(drive_top)},
      {drive, "sub", ok(sub)},
      {drive, "./sub/deeper/..", ok(sub)},
      {drive, "empty", ok(none)},
      {mount, "", ok(root)},
      {drive, "..", ok(root)},
      {drive, drive + "/sub", ok(sub)},
      {drive, "link-dir", ok(sub)},
      {drive, "../..", refused(FilesError::OutsideMountRoot)},
      {drive, "../../outside", refused(FilesError::OutsideMountRoot)},
      {drive, "/etc", refused(FilesError::OutsideMountRoot)},
      {drive, "/", refused(FilesError::OutsideMountRoot)},
      {drive, "link-out", refused(FilesError::OutsideMountRoot)},
      {(top_ / "mount2").string(), "", refused(FilesError::OutsideMountRoot)},
      {mount, "../mount2/secret", refused(FilesError::OutsideMountRoot)},
      {drive, "notes.txt", refused(FilesError::NotDirectory)},
      {drive, "link-in", refused(FilesError::NotDirectory)},
      {drive, "fifo", refused(FilesError::NotDirectory)},
      {drive, "missing", refused(FilesError::IOError)},
      {drive, "../../nowhere/at/all", refused(FilesError::IOError)},
      {drive, "/no/such/place", refused(FilesError::IOError)},
      {drive + "/notes.txt", "", refused(FilesError::IOError)},
      {"", "", refused(FilesError::IOError)},
      // Cut at the NUL, this would name "sub", which exists.
      {drive, "sub\0/../.."s, refused(FilesError::IOError)},
  };
  for (const auto& [drive_path, path, expected] : cases) {
    // Tags each failure with the pair of paths that produced it.
    SCOPED_TRACE("drive_path \"" + drive_path + "\", path \"" + path + "\"");
    const Outcome got = outcome(list(drive_path, path));
    EXPECT_EQ(got.error, expected.error);
    EXPECT_EQ(got.names, expected.names);
  }
}

// Each byte that is not valid UTF-8 becomes U+FFFD in the reported name, so two bad bytes give two
// replacement characters. A valid multi-byte sequence is kept as it is, and the renamed directory
// is still listed as a folder.
TEST_F(FilesTest, ReplacesInvalidUtf8InNames) {
  write_file(drive_ / "empty" / "caf\xE9.txt", "");
  fs::create_directory(drive_ / "empty" / "\xFF\xFE" "dir");
  write_file(drive_ / "empty" / "ok \xE2\x82\xAC", "");
  const auto listing = list(drive_.string(), "empty");
  ASSERT_TRUE(listing.has_value());
  const auto entries = by_name(*listing);
  EXPECT_TRUE(entries.contains("caf\uFFFD.txt"));
  EXPECT_TRUE(entries.contains("\uFFFD\uFFFD" "dir"));
  EXPECT_TRUE(entries.contains("ok \xE2\x82\xAC"));
  EXPECT_TRUE(entries.at("\uFFFD\uFFFD" "dir").folder);
}

TEST_F(FilesTest, ReportsSizesPastFourGibibytesExactly) {
  // 5 GiB plus 3 bytes is 5368709123, which is beyond 32 bits. ftruncate gives the file that
  // length without writing any data.
  constexpr std::uint64_t size = (std::uint64_t{5} << 30) + 3;
  const fs::path sparse = drive_ / "empty" / "sparse.img";
  const int descriptor = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(size)), 0);
  ::close(descriptor);
  const auto listing = list(drive_.string(), "empty");
  ASSERT_TRUE(listing.has_value());
  ASSERT_EQ(listing->files.size(), 1u);
  EXPECT_EQ(listing->files[0].size, size);
}

TEST(FilesJoinTest, FollowsThePathJoinRule) {
  // The base text is kept and the path is appended after one slash, unless the base already ends
  // in one. An empty path still adds the slash, an absolute path replaces the base, an empty base
  // yields the path unchanged, and nothing is normalised.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"/m/drive", "sub", "/m/drive/sub"},
      {"/m/drive/", "sub", "/m/drive/sub"},
      {"/m/drive", "", "/m/drive/"},
      {"/m/drive", "../..", "/m/drive/../.."},
      {"/m/drive", "/etc", "/etc"},
      {"mount/drive", "a/b", "mount/drive/a/b"},
      {"", "sub", "sub"},
      {"", "", ""},
  };
  for (const auto& [base, path, joined] : cases) EXPECT_EQ(join_path(base, path), joined) << base << " + " << path;
}

}  // namespace
}  // namespace stowbox::utils::files
