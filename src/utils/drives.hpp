#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "models/drives.hpp"
#include "models/errors.hpp"
#include "utils/process.hpp"

namespace stowbox::utils::drives {

// One top-level device of the block-device listing, with its direct children.
struct BlockDevice {
  std::string name;
  std::optional<std::vector<models::drives::Drive>> children;
};

// The whole block-device listing of one run.
struct LSBLKOutput {
  std::vector<BlockDevice> blockdevices;
};

// Decodes the listing tool's standard output. A child that does not decode
// into a Drive is dropped; anything else that is wrong fails the whole output
// with a description of the problem.
[[nodiscard]] std::expected<LSBLKOutput, std::string> parse_lsblk_output(std::string_view text);

// The partitions a user could share, in listing order: no loop devices, no
// partition mounted at "/" or below a path starting with "/boot", and never a
// top-level device itself.
[[nodiscard]] std::vector<models::drives::Drive> shareable_drives(LSBLKOutput listing);

// The directory "mount" in the working directory, created on first use, in
// canonical absolute form.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> get_mount_root();

// Runs the block-device tool and reports the shareable partitions with the
// mount root. Fails with IOError or ParseError.
[[nodiscard]] std::expected<models::drives::DrivesResponse, models::errors::DrivesError> get_drive_list();
[[nodiscard]] std::expected<models::drives::DrivesResponse, models::errors::DrivesError> get_drive_list(
    const ProcessRunner& run);

// Mounts `device_path` read-write on "mount/<directory_name>" and opens the
// directory to every user. Fails with MountError or IOError.
[[nodiscard]] std::expected<void, models::errors::DrivesError> mount_drive(std::string_view device_path,
                                                                           std::string_view directory_name);
[[nodiscard]] std::expected<void, models::errors::DrivesError> mount_drive(std::string_view device_path,
                                                                           std::string_view directory_name,
                                                                           const ProcessRunner& run);

// Unmounts `device_path` wherever it is mounted, then removes the directory
// of that name inside the mount root when it is left empty. Fails with
// UnmountError, TargetBusy or IOError.
[[nodiscard]] std::expected<void, models::errors::DrivesError> unmount_drive(std::string_view device_path,
                                                                             std::string_view directory_name);
[[nodiscard]] std::expected<void, models::errors::DrivesError> unmount_drive(std::string_view device_path,
                                                                             std::string_view directory_name,
                                                                             const ProcessRunner& run);

}  // namespace stowbox::utils::drives
