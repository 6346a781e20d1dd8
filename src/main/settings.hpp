#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stowbox {

inline constexpr std::string_view default_username = "quilb";

// The login settings, read once at start-up.
struct LoginSettings {
  std::string username{default_username};
  // STOWBOX_PASSWORD, else the deployment's STOWBOX_FALLBACK_PASSWORD, else
  // none: then no login can succeed.
  std::optional<std::string> password;
};

[[nodiscard]] LoginSettings read_login_settings();

}  // namespace stowbox
