#pragma once

#include <expected>
#include <optional>
#include <string>

#include "models/errors.hpp"

namespace stowbox::utils::hotspot {

// What the access point is asked for, read from the settings at start-up.
struct HotspotSettings {
  std::string interface = "wlan0";
  std::string ssid = "Stow-Box";
  // The passphrase: from STOWBOX_HOTSPOT_PASSWORD, else the deployment's
  // fallback, else none at all.
  std::optional<std::string> passphrase;
  // True when the passphrase came from STOWBOX_HOTSPOT_PASSWORD, the only
  // source whose length is checked here.
  bool passphrase_from_variable = false;
};

[[nodiscard]] HotspotSettings read_hotspot_settings();

// Asks the network manager for the access point and waits for its answer.
// Ends the process with status 1 when the passphrase setting is too short.
[[nodiscard]] std::expected<void, models::errors::HotspotError> start_hotspot(const HotspotSettings& settings);

}  // namespace stowbox::utils::hotspot
