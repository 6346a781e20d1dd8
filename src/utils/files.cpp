#include "utils/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "utils/drives.hpp"
#include "utils/utf8.hpp"

namespace stowbox::utils::files {
namespace {

using models::errors::FilesError;
using models::files::DriveList;

[[nodiscard]] std::error_code last_error() noexcept { return {errno, std::system_category()}; }

struct FreeDeleter {
  void operator()(char* text) const noexcept { std::free(text); }
};

struct DirectoryCloser {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// The canonical form of `path`: absolute, links followed, every component
// required to exist.
[[nodiscard]] std::expected<std::string, std::error_code> real_path(const std::string& path) {
  // A name with a NUL byte cannot exist; passed on as a C string it would be
  // cut short and name some other directory.
  if (path.find('\0') != std::string::npos) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::unexpected(last_error());
  return std::string(resolved.get());
}

// True when canonical `path` is `root` or lies below it, compared by whole
// components: "/srv/mount2" is not inside "/srv/mount".
[[nodiscard]] bool is_within(std::string_view path, std::string_view root) noexcept {
  if (!path.starts_with(root)) return false;
  if (path.size() == root.size()) return true;
  return root.ends_with('/') || path[root.size()] == '/';
}

// Reads every entry of the directory `path` with one status call each.
[[nodiscard]] std::expected<DriveList, FilesError> read_entries(const std::string& path) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) return std::unexpected(FilesError::IOError);
  const int descriptor = ::dirfd(directory.get());

  DriveList list;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(FilesError::IOError);
      break;
    }
    const std::string_view raw_name(entry->d_name);
    if (raw_name == "." || raw_name == "..") continue;

    // The entry's own status: a symbolic link is described, not followed.
    struct stat status {};
    if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(FilesError::IOError);

    std::string name;
    name.reserve(raw_name.size());
    append_utf8_lossy(name, raw_name);
    const auto mode = static_cast<std::uint32_t>(status.st_mode);
    if (S_ISDIR(status.st_mode)) {
      list.folders.push_back({std::move(name), mode});
    } else {
      list.files.push_back({std::move(name), static_cast<std::uint64_t>(status.st_size), mode});
    }
  }
  return list;
}

}  // namespace

std::string join_path(std::string_view base, std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::string joined;
  joined.reserve(base.size() + 1 + path.size());
  joined.append(base);
  if (!joined.empty() && !joined.ends_with('/')) joined.push_back('/');
  joined.append(path);
  return joined;
}

std::expected<DriveList, FilesError> list_within(std::string_view mount_root, std::string_view drive_path,
                                                 std::string_view path) {
  const auto canonical = real_path(join_path(drive_path, path));
  if (!canonical) return std::unexpected(FilesError::IOError);
  if (!is_within(*canonical, mount_root)) return std::unexpected(FilesError::OutsideMountRoot);

  struct stat status {};
  if (::stat(canonical->c_str(), &status) != 0) return std::unexpected(FilesError::IOError);
  if (!S_ISDIR(status.st_mode)) return std::unexpected(FilesError::NotDirectory);

  return read_entries(*canonical);
}

std::expected<DriveList, FilesError> get_files_at(std::string_view drive_path, std::string_view path) {
  const auto mount_root = drives::get_mount_root();
  if (!mount_root) return std::unexpected(FilesError::IOError);
  return list_within(mount_root->native(), drive_path, path);
}

}  // namespace stowbox::utils::files
