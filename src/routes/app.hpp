#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "http/request.hpp"
#include "http/response.hpp"
#include "routes/app_files.hpp"

namespace stowbox::routes::app {

// Looks `path` up in `table`. Every backslash counts as "/"; otherwise only
// a byte-for-byte match of the whole path is a hit: no leading "/" is
// dropped, "." and ".." mean nothing, and letter case matters.
[[nodiscard]] std::optional<std::string_view> find_file(std::span<const PublicFile> table,
                                                        std::string_view path) noexcept;

// The web client's files, compiled into the executable.
class PublicDir {
 public:
  [[nodiscard]] static std::optional<std::string_view> get(std::string_view path) noexcept;
};

// The Content-Type for a requested file name, by the text after the last "."
// of its last path component.
[[nodiscard]] std::string_view content_type(std::string_view filename) noexcept;

// The answer for `filename` from `table`: the file, else the client's page,
// else 404. The body borrows the table's bytes.
[[nodiscard]] http::Response answer(std::span<const PublicFile> table, std::string_view filename);

// GET on every path outside the API (route "public"): the embedded client
// file named by the path, or the client's page. The file name is the
// request's parameter.
[[nodiscard]] http::Response public_file(const http::Request& request);

}  // namespace stowbox::routes::app
