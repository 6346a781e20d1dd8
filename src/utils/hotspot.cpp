#include "utils/hotspot.hpp"

#include <cstdlib>

#include "utils/env.hpp"
#include "utils/log.hpp"
#include "utils/utf8.hpp"

namespace stowbox::utils::hotspot {
using models::errors::HotspotError;

namespace {

spdlog::logger& logger() {
  static spdlog::logger& instance = log::get("stowbox::utils::hotspot");
  return instance;
}

// `text` with every occurrence of `secret` replaced, for lines that show what
// the network manager printed: it may echo the passphrase back.
std::string masked(std::string text, std::string_view secret) {
  static constexpr std::string_view mask = "********";
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size())) {
    text.replace(at, secret.size(), mask);
  }
  return text;
}

}  // namespace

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

std::expected<void, HotspotError> start_hotspot(const HotspotSettings& settings) {
  return start_hotspot(settings, run_process);
}

std::expected<void, HotspotError> start_hotspot(const HotspotSettings& settings, const ProcessRunner& run) {
  // The rule counts bytes of the UTF-8 text, not characters.
  if (settings.passphrase_from_variable && settings.passphrase &&
      settings.passphrase->size() < minimum_passphrase_bytes) {
    logger().error("The password provided for the hotspot by the STOWBOX_HOTSPOT_PASSWORD environment");
    logger().error("variable is too short. Minimum length required is 8 characters.");
    log::flush();
    std::exit(1);
  }
  if (!settings.passphrase) {
    logger().error(
        "No hotspot passphrase is configured: set STOWBOX_HOTSPOT_PASSWORD or STOWBOX_FALLBACK_HOTSPOT_PASSWORD; "
        "no hotspot is requested");
    return std::unexpected(HotspotError::ActivateError);
  }
  // The fallback comes with the installation; one the access point would
  // refuse is a deployment error, reported like a missing one.
  if (settings.passphrase->size() < minimum_passphrase_bytes) {
    logger().error(
        "The fallback hotspot passphrase in STOWBOX_FALLBACK_HOTSPOT_PASSWORD is shorter than 8 bytes; "
        "no hotspot is requested");
    return std::unexpected(HotspotError::ActivateError);
  }
  const std::string& passphrase = *settings.passphrase;

  const std::string command[] = {"nmcli", "device", "wifi",        "hotspot",  "ifname",
                                 settings.interface, "ssid", settings.ssid, "password", passphrase};
  const auto result = run(command);
  if (!result) {
    logger().error("Failed to start hotspot: {}", result.error().message());
    return std::unexpected(HotspotError::ExecuteError);
  }
  // Only the standard output decides; the exit status and standard error are
  // not looked at.
  const std::string& output = result->standard_output;
  if (const auto invalid = find_invalid_utf8(output)) {
    logger().error("Failed to parse nmcli output: invalid UTF-8 sequence at byte {}", *invalid);
    return std::unexpected(HotspotError::OutputParseError);
  }
  if (output.find("successfully activated") != std::string::npos) {
    logger().info("Created hotspot named {}", settings.ssid);
    return {};
  }
  logger().error("Failed to start hotspot: {}", masked(output, passphrase));
  return std::unexpected(HotspotError::ActivateError);
}

}  // namespace stowbox::utils::hotspot
