#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace stowbox::utils {

// What a finished external program left behind.
struct ProcessResult {
  // The program's exit code; nothing when a signal ended it.
  std::optional<int> exit_code;
  std::string standard_output;
  std::string standard_error;

  [[nodiscard]] bool succeeded() const noexcept { return exit_code == 0; }
};

// Runs `arguments[0]`, found through PATH, with `arguments` as its argument
// list, and waits for it to exit. The program gets /dev/null as standard
// input, no descriptor of ours beyond 0, 1 and 2, and our environment with
// LC_ALL=C.UTF-8 and without LANGUAGE, so that its messages are the English
// ones callers search for while labels stay UTF-8. Both outputs are read in
// full. Fails with the operating-system error when the program cannot be
// started (missing, not executable, not a program).
[[nodiscard]] std::expected<ProcessResult, std::error_code> run_process(std::span<const std::string> arguments);

// How the system-work modules run their tools; tests put canned answers in
// its place.
using ProcessRunner = std::function<std::expected<ProcessResult, std::error_code>(std::span<const std::string>)>;

}  // namespace stowbox::utils
