#pragma once

#include <string_view>

namespace stowbox::utils {

// Physical cores described by a /proc/cpuinfo text: the "cpu cores" of each
// distinct "physical id". 0 when the text names no physical package.
[[nodiscard]] unsigned count_physical_cores(std::string_view cpuinfo);

// Threads to serve with: the physical cores of this machine, else the CPUs
// this process may run on; at least one.
[[nodiscard]] unsigned worker_thread_count();

}  // namespace stowbox::utils
