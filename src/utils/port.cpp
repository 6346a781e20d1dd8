/*
 * Reads the listening port from STOWBOX_PORT, falling back to 80 when it is unset or not a valid
 * port.
 */
#include "utils/port.hpp"

#include "utils/env.hpp"
#include "utils/log.hpp"

namespace stowbox::utils {

// Checking after each digit keeps the value inside 32 bits: "70000" is rejected at its fifth
// digit, and "0080" is accepted as 80.
std::optional<std::uint16_t> parse_port(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::uint16_t get_env_port() {
  const auto value = read_env("STOWBOX_PORT");
  if (!value) return default_port;
  if (const auto port = parse_port(*value)) return *port;
  static auto& logger = log::get("stowbox::utils");
  logger.warn("Port provided as {} is not a valid port defaulting to {}", *value, default_port);
  return default_port;
}

}  // namespace stowbox::utils
