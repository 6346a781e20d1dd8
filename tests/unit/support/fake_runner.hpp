#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utils/process.hpp"

namespace stowbox::testing {

using RunOutcome = std::expected<utils::ProcessResult, std::error_code>;

[[nodiscard]] inline RunOutcome exited(int code, std::string standard_output = {}, std::string standard_error = {}) {
  return utils::ProcessResult{code, std::move(standard_output), std::move(standard_error)};
}

[[nodiscard]] inline RunOutcome not_started(std::errc error = std::errc::no_such_file_or_directory) {
  return std::unexpected(std::make_error_code(error));
}

// Stands in for the process runner: answers each program by name with a
// canned outcome (exit status 0 and no output unless told otherwise) and
// records every argument list it is given.
class FakeRunner {
 public:
  void answer(const std::string& program, RunOutcome outcome) { state_->answers[program] = std::move(outcome); }

  [[nodiscard]] const std::vector<std::vector<std::string>>& calls() const { return state_->calls; }

  [[nodiscard]] utils::ProcessRunner runner() const {
    return [state = state_](std::span<const std::string> arguments) -> RunOutcome {
      state->calls.emplace_back(arguments.begin(), arguments.end());
      const auto found = state->answers.find(arguments.front());
      return found != state->answers.end() ? found->second : exited(0);
    };
  }

 private:
  struct State {
    std::map<std::string, RunOutcome> answers;
    std::vector<std::vector<std::string>> calls;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace stowbox::testing
