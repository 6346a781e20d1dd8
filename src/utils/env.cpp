/*
 * Reads an environment variable and returns it only when its value is valid UTF-8.
 */
#include "utils/env.hpp"

#include <cstdlib>

#include "utils/utf8.hpp"

namespace stowbox::utils {

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace stowbox::utils
