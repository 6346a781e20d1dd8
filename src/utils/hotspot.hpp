#pragma once

#include <expected>
#include <optional>
#include <string>

#include "models/errors.hpp"
#include "utils/process.hpp"

namespace stowbox::utils::hotspot {

// What the access point is asked for, read from the settings at start-up.
struct HotspotSettings {
  std::string interface = "wlan0";
  std::string ssid = "Stow-Box";
  // The passphrase: from STOWBOX_HOTSPOT_PASSWORD, else the deployment's
  // fallback, else none at all.
  std::optional<std::string> passphrase;
  // True when the passphrase came from STOWBOX_HOTSPOT_PASSWORD, the only
  // source whose length ends the process when it is too short.
  bool passphrase_from_variable = false;
};

// The shortest passphrase, in bytes, that the access point accepts.
inline constexpr std::size_t minimum_passphrase_bytes = 8;

[[nodiscard]] HotspotSettings read_hotspot_settings();

// Asks the network manager for the access point and waits for its answer.
// Ends the process with status 1 when the passphrase setting is too short.
// Without a usable passphrase (none configured, or a fallback that is too
// short) nothing is run and the result is ActivateError.
[[nodiscard]] std::expected<void, models::errors::HotspotError> start_hotspot(const HotspotSettings& settings);
[[nodiscard]] std::expected<void, models::errors::HotspotError> start_hotspot(const HotspotSettings& settings,
                                                                            const ProcessRunner& run);

}  // namespace stowbox::utils::hotspot
