#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/logger.h"

namespace dtf::testing {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    id_ = Logger::instance().add_sink([this](LogLevel, const std::string& line) { lines_.push_back(line); });
  }
  ~LogCapture() { Logger::instance().remove_sink(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // The text after the time stamp and level of the only line, or "" when
  // there is not exactly one line.
  std::string single_message() const {
    if (lines_.size() != 1) return {};
    const auto pos = lines_[0].find("] ");
    return pos == std::string::npos ? lines_[0] : lines_[0].substr(pos + 2);
  }

 private:
  std::uint64_t id_ = 0;
  std::vector<std::string> lines_;
};

// The text of the std::invalid_argument the call throws.
template <typename F>
std::string thrown_text(F&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no invalid_argument)";
}

}  // namespace dtf::testing
