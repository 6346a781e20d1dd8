#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stowbox::utils {

inline constexpr std::uint16_t default_port = 80;

// Reads a port: ASCII digits with at most one leading plus sign, 0 to 65535.
[[nodiscard]] std::optional<std::uint16_t> parse_port(std::string_view text) noexcept;

// The port from STOWBOX_PORT, or 80 (with a warning when the value is not a port).
[[nodiscard]] std::uint16_t get_env_port();

}  // namespace stowbox::utils
