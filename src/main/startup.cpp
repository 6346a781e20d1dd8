/*
 * Runs the service from start-up to stop. It blocks the stop signals, loads the environment and
 * logging, and builds one token store shared by every worker. It then tries to bring up the
 * hotspot and serves until stopped. A missing password or a failed hotspot is only logged; an
 * error from serve ends the run with status 1.
 */
#include "main/startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "http/server.hpp"
#include "main/application_factory.hpp"
#include "main/settings.hpp"
#include "stores/auth.hpp"
#include "utils/cpu.hpp"
#include "utils/dotenv.hpp"
#include "utils/env.hpp"
#include "utils/hotspot.hpp"
#include "utils/log.hpp"
#include "utils/port.hpp"

namespace stowbox {
namespace {

std::string local_host_name() {
  char name[256] = {};
  // The call is given one byte less than the buffer, so the zeroed last byte always ends the name.
  // A failed call or an empty name gives "localhost"; otherwise "box", for example, becomes
  // "box.local".
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return std::string(name) + ".local";
}

// The short name of an operating-system error, as in "AddrInUse".
std::string_view error_kind(const std::error_code& error) {
  // Only the value is compared, not the category. EACCES and EPERM share one name, and any value
  // not listed reads as "Other".
  switch (error.value()) {
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EINVAL: return "InvalidInput";
    default: return "Other";
  }
}

}  // namespace

int run_service() {
  // This comes before everything else, so any thread created later inherits the blocked mask.
  http::block_stop_signals();
  // Runs before every read_env call below, the log setting included.
  utils::load_dotenv(std::filesystem::current_path());
  log::init(utils::read_env("STOWBOX_LOG"), ::isatty(STDERR_FILENO) == 1);
  auto& logger = log::get("stowbox");
  logger.info("Loaded environment variables");

  const std::uint16_t port = utils::get_env_port();
  LoginSettings login = read_login_settings();
  // Not fatal: the service still starts and serves its open routes.
  if (!login.password) {
    logger.error("No login password is configured: set STOWBOX_PASSWORD (or STOWBOX_FALLBACK_PASSWORD); every login is refused");
  }
  // One store for the whole process; each worker's application and guard hold shared pointers to
  // it.
  auto store = std::make_shared<stores::auth::AuthStore>(std::move(login.username), std::move(login.password));

  logger.info("Stow-Box starting on port {} if you are", port);
  logger.info("running this on the Raspberry PI access point ");
  if (port == 80) {
    logger.info("you can access it through http://{}", local_host_name());
  } else {
    logger.info("you can access it through http://{}:{}", local_host_name(), port);
  }

  // A hotspot failure is logged and serving goes on.
  if (auto started = utils::hotspot::start_hotspot(utils::hotspot::read_hotspot_settings()); !started) {
    logger.error("Failed to start hotspot: {}", models::errors::text(started.error()));
  }

  // Blocks until the service stops; the factory runs once per worker.
  const auto served = http::serve(port, utils::worker_thread_count(), [store] { return make_application(store); });
  if (!served) {
    const std::error_code& error = served.error();
    // Prints the error as its kind, the errno value and the system message; an occupied port, for
    // example, starts with "Error: AddrInUse".
    std::fprintf(stderr, "Error: %.*s (os error %d): %s\n", static_cast<int>(error_kind(error).size()),
                 error_kind(error).data(), error.value(), error.message().c_str());
    return 1;
  }
  // Reached once serve has returned after a graceful stop.
  return 0;
}

}  // namespace stowbox
