#pragma once

#include <span>
#include <string_view>

namespace stowbox::routes::app {

// One file of the web client's build output, as the build embedded it: its
// path relative to the output directory, with "/" between names, and where
// its bytes lie in the executable.
struct PublicFile {
  std::string_view path;
  const char* begin;
  const char* end;
};

// The files of the client the executable carries, generated at build time by
// cmake/PublicDir.cmake. The bytes live as long as the process.
[[nodiscard]] std::span<const PublicFile> public_files() noexcept;

}  // namespace stowbox::routes::app
