/*
 * Keeps one logger per module path, all writing through a single shared standard-error sink whose
 * LineFormatter renders each line. Each logger's level comes from the filter directives via
 * level_for. `get` creates loggers on demand with the directives in force at that moment. `init`
 * swaps in a new sink and directives and re-levels every logger already made, so loggers taken
 * before `init` still follow its settings. One mutex in the registry guards the sink, the
 * directives and the logger map.
 */
#include "utils/log.hpp"

#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include <spdlog/formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace stowbox::log {
namespace {

// Matching ignores case, so "DEBUG" and "Debug" both give debug; any other word, "warning"
// included, gives nothing and parse_filter drops that directive.
std::optional<spdlog::level::level_enum> parse_level(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "error") return spdlog::level::err;
  if (lower == "warn") return spdlog::level::warn;
  if (lower == "info") return spdlog::level::info;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

// Only spaces and tabs are trimmed, not other whitespace.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Every name is five characters, with INFO and WARN padded by a trailing blank, so messages line
// up; critical, and anything unexpected, shows as ERROR.
std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO ";
    case spdlog::level::warn: return "WARN ";
    case spdlog::level::err:
    case spdlog::level::critical: return "ERROR";
    case spdlog::level::off:
    case spdlog::level::n_levels: break;
  }
  return "ERROR";
}

std::string_view level_colour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "\x1b[35m";
    case spdlog::level::debug: return "\x1b[34m";
    case spdlog::level::info: return "\x1b[32m";
    case spdlog::level::warn: return "\x1b[33m";
    default: return "\x1b[31m";
  }
}

// "[2026-12-17T01:07:08Z INFO  stowbox] message", continuation lines of the
// message indented by four blanks.
class LineFormatter final : public spdlog::formatter {
 public:
  explicit LineFormatter(bool colour) : colour_(colour) {}

  // The time is rendered in UTC to whole seconds; the stamp is 20 characters, well inside the
  // 32-byte buffer.
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(msg.time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    const std::size_t stamp_length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    dest.push_back('[');
    dest.append(stamp, stamp + stamp_length);
    dest.push_back(' ');
    const std::string_view level = level_name(msg.level);
    if (colour_) {
      const std::string_view on = level_colour(msg.level);
      dest.append(on.data(), on.data() + on.size());
    }
    dest.append(level.data(), level.data() + level.size());
    if (colour_) {
      static constexpr std::string_view off = "\x1b[0m";
      dest.append(off.data(), off.data() + off.size());
    }
    dest.push_back(' ');
    dest.append(msg.logger_name.data(), msg.logger_name.data() + msg.logger_name.size());
    dest.push_back(']');
    dest.push_back(' ');
    for (const char c : std::string_view(msg.payload.data(), msg.payload.size())) {
      dest.push_back(c);
      // For example, the payload "a\nb" is written as "a\n    b".
      if (c == '\n') dest.append(std::string_view("    "));
    }
    dest.push_back('\n');
  }

  [[nodiscard]] std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>(colour_);
  }

 private:
  bool colour_;
};

// The map's transparent comparator lets `get` look loggers up by string_view without building a
// string.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::vector<Directive> directives;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  // Loggers created before `init` already have an uncoloured standard-error sink to write to.
  Registry() { use_sink(false); }

  // Loggers keep the sink they were given; only `init` moves existing loggers onto the new one.
  void use_sink(bool colour) {
    sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(std::make_unique<LineFormatter>(colour));
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// Example: " info, stowbox::utils = debug ,x=loud" gives {"", info} and {"stowbox::utils", debug};
// "x=loud" has no readable level and empty items between commas are skipped.
std::vector<Directive> parse_filter(std::string_view filter) {
  std::vector<Directive> directives;
  while (!filter.empty()) {
    const std::size_t comma = filter.find(',');
    const std::string_view item = trim(filter.substr(0, comma));
    filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = parse_level(item)) directives.push_back({"", *level});
      continue;
    }
    const std::string_view target = trim(item.substr(0, equals));
    const auto level = parse_level(trim(item.substr(equals + 1)));
    if (target.empty() || !level) continue;
    directives.push_back({std::string(target), *level});
  }
  return directives;
}

// Example: with {"", info} and {"stowbox", debug}, the target "stowbox::utils::hotspot" matches
// both, and the longer target gives debug; "stowboxer" does not match "stowbox" because the next
// characters are not "::".
spdlog::level::level_enum level_for(const std::vector<Directive>& directives, std::string_view target) {
  const Directive* best = nullptr;
  for (const Directive& d : directives) {
    const bool applies =
        d.target.empty() || target == d.target ||
        (target.starts_with(d.target) && target.substr(d.target.size()).starts_with("::"));
    // Later directives of the same specificity win, as with repeated settings.
    if (applies && (best == nullptr || d.target.size() >= best->target.size())) best = &d;
  }
  return best != nullptr ? best->level : spdlog::level::err;
}

// Without a filter the directives are cleared, so every logger drops to error.
void init(const std::optional<std::string>& filter, bool colour) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.use_sink(colour);
  r.directives = filter ? parse_filter(*filter) : std::vector<Directive>{};
  for (auto& [target, logger] : r.loggers) {
    logger->sinks().assign({r.sink});
    logger->set_level(level_for(r.directives, target));
  }
}

// Map entries are never erased, so the returned reference stays valid for the life of the program.
spdlog::logger& get(std::string_view target) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.loggers.find(target);
  if (found == r.loggers.end()) {
    auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sink);
    logger->set_level(level_for(r.directives, target));
    // Each message is flushed as soon as it is written.
    logger->flush_on(spdlog::level::trace);
    found = r.loggers.emplace(std::string(target), std::move(logger)).first;
  }
  return *found->second;
}

void flush() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [target, logger] : r.loggers) logger->flush();
}

}  // namespace stowbox::log
