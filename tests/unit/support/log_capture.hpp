#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "utils/log.hpp"

namespace stowbox::testing {

// One line as a logger wrote it.
struct LogLine {
  spdlog::level::level_enum level;
  std::string text;

  friend bool operator==(const LogLine&, const LogLine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << spdlog::level::to_string_view(line.level).data() << " \"" << line.text << '"';
  }
};

[[nodiscard]] inline LogLine error_line(std::string text) { return {spdlog::level::err, std::move(text)}; }
[[nodiscard]] inline LogLine warn_line(std::string text) { return {spdlog::level::warn, std::move(text)}; }
[[nodiscard]] inline LogLine info_line(std::string text) { return {spdlog::level::info, std::move(text)}; }

// Takes over one logger while it lives: every line of every level is kept
// instead of being written, and the logger is put back as it was afterwards.
class LogCapture {
 public:
  explicit LogCapture(std::string_view target)
      : logger_(log::get(target)), sink_(std::make_shared<Sink>()), saved_sinks_(logger_.sinks()),
        saved_level_(logger_.level()) {
    logger_.sinks().assign({sink_});
    logger_.set_level(spdlog::level::trace);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    logger_.sinks() = saved_sinks_;
    logger_.set_level(saved_level_);
  }

  [[nodiscard]] std::vector<LogLine> lines() const {
    std::lock_guard lock(sink_->guard);
    return sink_->lines;
  }

  // Everything written, as one text, for tests that only look for absence.
  [[nodiscard]] std::string all_text() const {
    std::string text;
    for (const LogLine& line : lines()) text += line.text + '\n';
    return text;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    std::mutex guard;
    std::vector<LogLine> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(guard);
      lines.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}
  };

  spdlog::logger& logger_;
  std::shared_ptr<Sink> sink_;
  std::vector<spdlog::sink_ptr> saved_sinks_;
  spdlog::level::level_enum saved_level_;
};

}  // namespace stowbox::testing
