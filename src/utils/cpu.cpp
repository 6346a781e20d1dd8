/*
 * Picks a worker thread count, trying three sources in turn: the summed per-package core counts
 * parsed from /proc/cpuinfo, then the process's CPU affinity mask, then the standard library's
 * hardware concurrency hint. count_physical_cores splits the text into blank-line-separated blocks
 * and keeps one core count per distinct physical id, so every logical processor of the same
 * package is counted once.
 */
#include "utils/cpu.hpp"

#include <sched.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace stowbox::utils {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

unsigned count_physical_cores(std::string_view cpuinfo) {
  std::map<std::string, unsigned> cores_by_package;
  std::string package;
  long cores = -1;  // -1: this block names no core count
  // Runs at each blank line and once after the last line. A block contributes only when it named
  // both a package and a core count. A later block with the same physical id overwrites the entry
  // rather than adding to it.
  const auto finish_block = [&] {
    if (!package.empty() && cores >= 0) cores_by_package[package] = static_cast<unsigned>(cores);
    package.clear();
    cores = -1;
  };
  while (!cpuinfo.empty()) {
    const std::size_t newline = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, newline);
    cpuinfo = newline == std::string_view::npos ? std::string_view{} : cpuinfo.substr(newline + 1);
    if (trim(line).empty()) {
      finish_block();
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (key == "physical id") package = std::string(value);
    if (key == "cpu cores") {
      long n = 0;
      for (const char c : value) {
        // Digits are read until the first non-digit. The guard stops accumulating once n passes
        // 100000, so a very long number cannot overflow. For example, "8" reads 8, and a value
        // without a leading digit reads 0.
        if (c < '0' || c > '9' || n > 100000) break;
        n = n * 10 + (c - '0');
      }
      cores = n;
    }
  }
  finish_block();
  unsigned total = 0;
  for (const auto& [id, n] : cores_by_package) total += n;
  return total;
}

unsigned worker_thread_count() {
  std::ifstream file("/proc/cpuinfo");
  std::stringstream text;
  text << file.rdbuf();
  // Zero means no package was found, such as in an empty text, so the affinity mask is tried next.
  if (const unsigned physical = count_physical_cores(text.str()); physical > 0) return physical;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace stowbox::utils
