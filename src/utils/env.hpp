#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowbox::utils {

// The value of an environment variable. A variable that is absent, or whose
// value is not valid UTF-8, counts as absent; an empty value is a value.
[[nodiscard]] std::optional<std::string> read_env(const char* name);

}  // namespace stowbox::utils
