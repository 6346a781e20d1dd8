#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "models/errors.hpp"
#include "models/files.hpp"

namespace stowbox::utils::files {

// `path` appended to `base` by the ordinary path-join rule: an absolute
// `path` replaces `base`; otherwise a separator is added unless `base` is
// empty or already ends in one, so an empty `path` leaves a trailing "/".
[[nodiscard]] std::string join_path(std::string_view base, std::string_view path);

// The folders and files of the directory `path` inside `drive_path`, refused
// unless its canonical form is `mount_root` (itself canonical) or lies below
// it. Each entry is described by its own status, symbolic links not followed.
// Nothing of a listing that fails part-way is returned.
[[nodiscard]] std::expected<models::files::DriveList, models::errors::FilesError> list_within(
    std::string_view mount_root, std::string_view drive_path, std::string_view path);

// `list_within` the service's mount root.
[[nodiscard]] std::expected<models::files::DriveList, models::errors::FilesError> get_files_at(
    std::string_view drive_path, std::string_view path);

}  // namespace stowbox::utils::files
