#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace stowbox::http {

struct ContentDecodingFailure {
  bool overflow = false;  // the decoded bytes would pass the limit
  std::string cause;
};

// Undoes the content codings named by a Content-Encoding value (gzip,
// deflate in the zlib format, br, zstd, identity; names without letter case,
// several in the order they were applied). Decoding stops as soon as the
// output would exceed `limit` bytes, so a small body cannot inflate into a
// large allocation.
[[nodiscard]] std::expected<std::string, ContentDecodingFailure> decode_content(
    std::string_view content_encoding, std::string body, std::size_t limit);

}  // namespace stowbox::http
