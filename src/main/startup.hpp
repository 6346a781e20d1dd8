#pragma once

namespace stowbox {

// Runs the service from start-up to stop and gives the process exit status.
[[nodiscard]] int run_service();

}  // namespace stowbox
