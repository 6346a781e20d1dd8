/*
 * Reads the login name and password from the environment once; an unset STOWBOX_USERNAME keeps the
 * default name from the header.
 */
#include "main/settings.hpp"

#include "utils/env.hpp"

namespace stowbox {

LoginSettings read_login_settings() {
  LoginSettings settings;
  if (auto username = utils::read_env("STOWBOX_USERNAME")) settings.username = std::move(*username);
  settings.password = utils::read_env("STOWBOX_PASSWORD");
  if (!settings.password) settings.password = utils::read_env("STOWBOX_FALLBACK_PASSWORD");
  return settings;
}

}  // namespace stowbox
