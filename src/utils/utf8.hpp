#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stowbox::utils {

// Byte offset of the first byte that does not start a well-formed UTF-8
// sequence, or nothing when the whole text is valid UTF-8.
[[nodiscard]] std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) noexcept;

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) noexcept {
  return !find_invalid_utf8(bytes).has_value();
}

// Appends `bytes` to `out`, replacing each maximal ill-formed subsequence by
// one U+FFFD, the way lossy decoders of mainstream standard libraries do.
void append_utf8_lossy(std::string& out, std::string_view bytes);

[[nodiscard]] inline std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

}  // namespace stowbox::utils
