/*
 * Lists, mounts and unmounts partitions by running lsblk, mount, chmod and umount through a
 * ProcessRunner. The short overloads bind that runner to run_process. The listing path runs the
 * tool, then parse_lsblk_output (strict for top-level devices, lenient for each child), then
 * shareable_drives to filter out system partitions, and finally get_mount_root. Mount points live
 * under a "mount" directory resolved against the process's working directory at each call. Every
 * tool failure is logged and mapped to a DrivesError.
 */
#include "utils/drives.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <boost/json/parser.hpp>
#include <fmt/format.h>

#include "utils/log.hpp"
#include "utils/utf8.hpp"

namespace stowbox::utils::drives {
namespace json = boost::json;
using models::drives::Drive;
using models::errors::DrivesError;

namespace {

spdlog::logger& logger() {
  // The logger is fetched on first use. The function-local static makes that first initialization
  // thread-safe, and later calls return the same logger.
  static spdlog::logger& instance = log::get("stowbox::utils::drives");
  return instance;
}

// The mount root, relative to the working directory.
constexpr const char* mount_root_name = "mount";

// This must run right after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// Used only to word error messages, such as "expected an array, found a string".
std::string_view kind_name(const json::value& value) {
  switch (value.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return "a boolean";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: return "a number";
    case json::kind::string: return "a string";
    case json::kind::array: return "an array";
    case json::kind::object: return "an object";
  }
  return "an unknown value";
}

// A member that must be present and a JSON string.
const json::string* required_text(const json::object& object, std::string_view key) {
  const json::value* member = object.if_contains(key);
  // Returns null both for an absent member and for one that is not a string, so decode_drive
  // treats the two alike.
  return member != nullptr ? member->if_string() : nullptr;
}

// A member that may be absent or null (both nothing) and is otherwise a JSON
// string. False when it is anything else.
bool read_optional_text(const json::object& object, std::string_view key, std::optional<std::string>& out) {
  const json::value* member = object.if_contains(key);
  if (member == nullptr || member->is_null()) return true;
  const json::string* text = member->if_string();
  if (text == nullptr) return false;
  out.emplace(*text);
  return true;
}

// One child as the tool names its columns; nothing when it does not decode.
std::optional<Drive> decode_drive(const json::value& value) {
  const json::object* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  const json::string* uuid = required_text(*object, "uuid");
  const json::string* name = required_text(*object, "name");
  const json::string* label = required_text(*object, "label");
  const json::string* path = required_text(*object, "path");
  const json::string* mode = required_text(*object, "mode");
  // A missing, null or non-string required column drops only this child, not the listing.
  if (uuid == nullptr || name == nullptr || label == nullptr || path == nullptr || mode == nullptr) {
    return std::nullopt;
  }
  Drive drive{.uuid = std::string(*uuid),
              .name = std::string(*name),
              .label = std::string(*label),
              .path = std::string(*path),
              .mount = {},
              .size = {},
              .used = {},
              .mode = std::string(*mode)};
  // Optional columns accept null or absence but reject any other kind. For example, a numeric
  // fssize drops the child.
  if (!read_optional_text(*object, "mountpoint", drive.mount) || !read_optional_text(*object, "fssize", drive.size) ||
      !read_optional_text(*object, "fsused", drive.used)) {
    return std::nullopt;
  }
  return drive;
}

// Unlike a child, a malformed device fails the whole listing, and the index locates it in the
// message.
std::expected<BlockDevice, std::string> decode_block_device(const json::value& value, std::size_t index) {
  const json::object* object = value.if_object();
  if (object == nullptr) {
    return std::unexpected(fmt::format("blockdevices[{}]: expected an object, found {}", index, kind_name(value)));
  }
  const json::value* name = object->if_contains("name");
  if (name == nullptr) return std::unexpected(fmt::format("blockdevices[{}]: missing field `name`", index));
  if (!name->is_string()) {
    return std::unexpected(fmt::format("blockdevices[{}].name: expected a string, found {}", index, kind_name(*name)));
  }
  BlockDevice device{.name = std::string(name->get_string()), .children = {}};

  const json::value* children = object->if_contains("children");
  // An absent or null children member leaves children as nullopt, which shareable_drives skips. An
  // empty array gives an empty vector.
  if (children == nullptr || children->is_null()) return device;
  const json::array* list = children->if_array();
  if (list == nullptr) {
    return std::unexpected(
        fmt::format("blockdevices[{}].children: expected an array or null, found {}", index, kind_name(*children)));
  }
  device.children.emplace();
  for (const json::value& child : *list) {
    if (auto drive = decode_drive(child)) device.children->push_back(std::move(*drive));
  }
  return device;
}

// Makes sure `path` exists, creating one directory level when it does not.
// An existing file of that name is accepted as it is.
std::error_code ensure_directory(const char* path) {
  struct stat status {};
  // Only one level is created: mkdir fails if the parent is missing, and the process umask reduces
  // 0777.
  if (::stat(path, &status) == 0) return {};
  if (::mkdir(path, 0777) != 0) return last_error();
  return {};
}

// A tool's standard error as the log lines show it.
std::string error_text(const ProcessResult& result) {
  // Standard error that is not UTF-8 is replaced by a fixed message, so log lines stay valid text.
  if (!is_valid_utf8(result.standard_error)) return "Failed to parse stderr";
  return result.standard_error;
}

// The directory name must stay a single component inside the mount root and
// the device path must not read as an option. A NUL byte would cut either
// short where the system calls see it, so it is refused too.
bool arguments_acceptable(std::string_view device_path, std::string_view directory_name) {
  // For example, "usb1" passes, while "a/b", "..", "." and "" fail.
  if (directory_name.empty() || directory_name == "." || directory_name == "..") return false;
  if (directory_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return false;
  // A leading '-' would make mount or umount read the device path as an option.
  if (device_path.starts_with('-') || device_path.find('\0') != std::string_view::npos) return false;
  return true;
}

enum class Emptiness { Empty, HasEntries, Unknown };

// Whether the directory at `path` has any entry besides "." and "..".
std::expected<Emptiness, std::error_code> directory_emptiness(const std::string& path) {
  // The unique_ptr deleter calls closedir on every return.
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path.c_str()), ::closedir);
  if (!directory) return std::unexpected(last_error());
  for (;;) {
    // readdir returns null both at the end and on error. Clearing errno first tells the two apart,
    // and an error yields Unknown rather than a failure.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) return errno == 0 ? Emptiness::Empty : Emptiness::Unknown;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") return Emptiness::HasEntries;
  }
}

// Removes the drive's directory when it exists and is empty; a directory
// that still shows files (a drive that stayed mounted) is left alone.
std::expected<void, DrivesError> remove_if_empty(const std::string& path) {
  struct stat status {};
  // A directory that does not exist counts as success, since there is nothing to remove.
  if (::stat(path.c_str(), &status) != 0) return {};
  const auto emptiness = directory_emptiness(path);
  if (!emptiness) return std::unexpected(DrivesError::IOError);
  // Both HasEntries and Unknown leave the directory in place.
  if (*emptiness != Emptiness::Empty) return {};
  if (::rmdir(path.c_str()) != 0) return std::unexpected(DrivesError::IOError);
  if (!is_valid_utf8(path)) return std::unexpected(DrivesError::IOError);
  logger().info("Removed directory of unmounted drive: {}", path);
  return {};
}

}  // namespace

std::expected<LSBLKOutput, std::string> parse_lsblk_output(std::string_view text) {
  json::parse_options options;
  // Caps nesting at 32 levels. Deeper input fails the parse with an error.
  options.max_depth = 32;
  json::parser parser({}, options);
  boost::system::error_code ec;
  // The whole buffer is parsed as one document. On failure, consumed is reported as the byte
  // offset of the problem.
  const std::size_t consumed = parser.write(text.data(), text.size(), ec);
  if (ec) return std::unexpected(fmt::format("{} at byte {}", ec.message(), consumed));
  const json::value root = parser.release();

  const json::object* object = root.if_object();
  if (object == nullptr) return std::unexpected(fmt::format("expected an object, found {}", kind_name(root)));
  const json::value* devices = object->if_contains("blockdevices");
  if (devices == nullptr) return std::unexpected("missing field `blockdevices`");
  const json::array* list = devices->if_array();
  if (list == nullptr) return std::unexpected(fmt::format("blockdevices: expected an array, found {}", kind_name(*devices)));

  LSBLKOutput output;
  output.blockdevices.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto device = decode_block_device((*list)[i], i);
    // The first bad device stops decoding, and its message is returned unchanged.
    if (!device) return std::unexpected(std::move(device.error()));
    output.blockdevices.push_back(std::move(*device));
  }
  return output;
}

std::vector<Drive> shareable_drives(LSBLKOutput listing) {
  std::vector<Drive> drives;
  for (BlockDevice& device : listing.blockdevices) {
    // Drives come only from children, so a disk formatted without partitions yields nothing.
    if (device.name.starts_with("loop") || !device.children) continue;
    for (Drive& child : *device.children) {
      // A plain prefix test on purpose: /boot, /boot/firmware and /bootstrap
      // are all the board's own.
      if (child.mount && (*child.mount == "/" || child.mount->starts_with("/boot"))) continue;
      // Moving from the listing is allowed because this function owns it by value.
      drives.push_back(std::move(child));
    }
  }
  return drives;
}

std::expected<std::filesystem::path, std::error_code> get_mount_root() {
  if (const std::error_code created = ensure_directory(mount_root_name)) return std::unexpected(created);
  // With a null buffer, realpath allocates the result, and the unique_ptr frees it. It fails if
  // the root cannot be resolved.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(mount_root_name, nullptr), &std::free);
  if (!resolved) return std::unexpected(last_error());
  return std::filesystem::path(resolved.get());
}

std::expected<models::drives::DrivesResponse, DrivesError> get_drive_list() { return get_drive_list(run_process); }

std::expected<models::drives::DrivesResponse, DrivesError> get_drive_list(const ProcessRunner& run) {
  const std::string command[] = {"lsblk", "-J", "-o", "UUID,NAME,LABEL,PATH,MOUNTPOINT,FSSIZE,FSUSED,MODE"};
  const auto result = run(command);
  if (!result) {
    logger().error("Failed to execute lsblk command: {}", result.error().message());
    return std::unexpected(DrivesError::IOError);
  }
  // The exit status is not consulted: output that decodes is used.
  auto listing = parse_lsblk_output(result->standard_output);
  if (!listing) {
    logger().error("Failed to parse lsblk output: {}", listing.error());
    return std::unexpected(DrivesError::ParseError);
  }
  std::vector<Drive> drives = shareable_drives(std::move(*listing));

  // The mount root is resolved only after the listing succeeds. Failing to resolve it discards the
  // listing.
  const auto root = get_mount_root();
  if (!root) return std::unexpected(DrivesError::IOError);
  std::string root_text = root->string();
  // The root is returned as text, so a path that is not UTF-8 fails the call.
  if (!is_valid_utf8(root_text)) return std::unexpected(DrivesError::IOError);
  return models::drives::DrivesResponse{.drives = std::move(drives), .mount_root = std::move(root_text)};
}

std::expected<void, DrivesError> mount_drive(std::string_view device_path, std::string_view directory_name) {
  return mount_drive(device_path, directory_name, run_process);
}

std::expected<void, DrivesError> mount_drive(std::string_view device_path, std::string_view directory_name,
                                             const ProcessRunner& run) {
  // Rejected arguments never reach a tool and report MountError.
  if (!arguments_acceptable(device_path, directory_name)) return std::unexpected(DrivesError::MountError);

  if (const std::error_code failed = ensure_directory(mount_root_name)) {
    logger().error("Failed to create mount target parent directory: {}", failed.message());
    return std::unexpected(DrivesError::MountError);
  }
  // Relative to the working directory, like the mount root itself.
  const std::string directory = fmt::format("{}/{}", mount_root_name, directory_name);
  if (const std::error_code failed = ensure_directory(directory.c_str())) {
    logger().error("Failed to create mount target directory: {}", failed.message());
    return std::unexpected(DrivesError::MountError);
  }

  const std::string mount_command[] = {"mount", "-o", "rw", std::string(device_path), directory};
  const auto mounted = run(mount_command);
  if (!mounted) {
    logger().error("Failed to execute mount command: {}", mounted.error().message());
    return std::unexpected(DrivesError::IOError);
  }
  // A tool that ran but reported failure gives MountError. Only failing to run it at all gives
  // IOError.
  if (!mounted->succeeded()) {
    logger().warn("Failed to mount drive {}", error_text(*mounted));
    return std::unexpected(DrivesError::MountError);
  }

  // A failure from here on leaves the drive mounted: nothing is undone.
  const std::string chmod_command[] = {"chmod", "a+rw", directory};
  const auto opened = run(chmod_command);
  if (!opened) {
    logger().error("Failed to execute chmod command: {}", opened.error().message());
    return std::unexpected(DrivesError::IOError);
  }
  // After a successful mount, the directory names the mounted filesystem's root, so the chmod
  // changes the drive's own top directory.
  if (!opened->succeeded()) {
    logger().warn("Failed to change mounted drive permissions {}", error_text(*opened));
    return std::unexpected(DrivesError::MountError);
  }
  return {};
}

std::expected<void, DrivesError> unmount_drive(std::string_view device_path, std::string_view directory_name) {
  return unmount_drive(device_path, directory_name, run_process);
}

std::expected<void, DrivesError> unmount_drive(std::string_view device_path, std::string_view directory_name,
                                               const ProcessRunner& run) {
  // Rejected arguments never reach umount and report UnmountError.
  if (!arguments_acceptable(device_path, directory_name)) return std::unexpected(DrivesError::UnmountError);

  // Only the device goes to umount. directory_name is used solely for the clean-up below.
  const std::string command[] = {"umount", std::string(device_path)};
  const auto unmounted = run(command);
  if (!unmounted) {
    logger().error("Failed to execute unmount on {} command: {}", device_path, unmounted.error().message());
    return std::unexpected(DrivesError::IOError);
  }

  // Unlike mount_drive, the clean-up path is built from the canonical absolute root.
  const auto root = get_mount_root();
  if (!root) return std::unexpected(DrivesError::IOError);
  // The clean-up runs before the tool's status is looked at, so a failed
  // unmount still removes an empty leftover of an earlier failed mount.
  if (auto cleaned = remove_if_empty(fmt::format("{}/{}", root->string(), directory_name)); !cleaned) {
    return std::unexpected(cleaned.error());
  }

  if (unmounted->succeeded()) return {};
  const std::string text = error_text(*unmounted);
  // Busy is recognized only by this text in standard error. Replaced non-UTF-8 output never
  // matches, and every other failure is UnmountError.
  if (text.find("target is busy") != std::string::npos) return std::unexpected(DrivesError::TargetBusy);
  logger().warn("Failed to unmount drive {}", text);
  return std::unexpected(DrivesError::UnmountError);
}

}  // namespace stowbox::utils::drives
