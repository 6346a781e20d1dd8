#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace stowbox::log {

// One filter directive: a level for every target (`target` empty) or for a
// target and the module paths below it.
struct Directive {
  std::string target;
  spdlog::level::level_enum level;
};

// Parses the filter setting: comma-separated directives, each a bare level
// ("info") or "target=level". Directives it cannot read are left out.
[[nodiscard]] std::vector<Directive> parse_filter(std::string_view filter);

// The level in force for `target`: the directive with the longest target that
// is the target itself or one of its parent module paths; a bare level counts
// as the shortest. Error when no directive applies.
[[nodiscard]] spdlog::level::level_enum level_for(const std::vector<Directive>& directives,
                                                  std::string_view target);

// Sends every log line to standard error in the service's line format,
// filtered by `filter` (the setting's value, if any). Call once at start-up,
// before other threads exist; loggers made earlier are brought into line.
void init(const std::optional<std::string>& filter, bool colour);

// The logger of a module path ("stowbox", "stowbox::utils::drives", ...).
// Cache the reference in a function-local static: the lookup takes a lock.
[[nodiscard]] spdlog::logger& get(std::string_view target);

// Writes out whatever is buffered; for paths that end the process at once.
void flush();

}  // namespace stowbox::log
