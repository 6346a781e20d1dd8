#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stowbox::utils {

// Reads `.env` text line by line and hands each assignment to `assign` in
// file order. `lookup` answers a `$NAME` or `${NAME}` substitution (outside
// single quotes); it sees the assignments made so far. A malformed line ends
// the reading; the assignments before it stand. Returns false when it ended
// at a malformed line.
bool parse_dotenv(std::string_view text,
                  const std::function<std::optional<std::string>(const std::string&)>& lookup,
                  const std::function<void(const std::string&, const std::string&)>& assign);

// Finds ".env" in `start` or the nearest parent that has one and fills in the
// environment variables that are absent. Silent: a missing, unreadable or
// malformed file leaves what could be read applied.
void load_dotenv(const std::filesystem::path& start);

}  // namespace stowbox::utils
