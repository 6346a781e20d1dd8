#include "utils/hotspot.hpp"

#include "utils/env.hpp"

// Placeholder until the access point start-up lands.
namespace stowbox::utils::hotspot {

HotspotSettings read_hotspot_settings() {
  HotspotSettings settings;
  if (auto value = read_env("STOWBOX_HOTSPOT_INTERFACE")) settings.interface = std::move(*value);
  if (auto value = read_env("STOWBOX_HOTSPOT_SSID")) settings.ssid = std::move(*value);
  if (auto value = read_env("STOWBOX_HOTSPOT_PASSWORD")) {
    settings.passphrase = std::move(*value);
    settings.passphrase_from_variable = true;
  } else {
    settings.passphrase = read_env("STOWBOX_FALLBACK_HOTSPOT_PASSWORD");
  }
  return settings;
}

std::expected<void, models::errors::HotspotError> start_hotspot(const HotspotSettings&) {
  return std::unexpected(models::errors::HotspotError::ExecuteError);
}

}  // namespace stowbox::utils::hotspot
