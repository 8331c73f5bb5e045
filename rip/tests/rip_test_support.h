#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/logger.h"
#include "rip/engine/mask_file.h"

namespace dtf::testing {

// Collects the log lines written while it lives (at every level).
class LogCapture {
 public:
  LogCapture() {
    Logger::instance().configure_category_filters("*:debug");
    sink_ = Logger::instance().add_sink([this](LogLevel, const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() {
    Logger::instance().remove_sink(sink_);
    Logger::instance().configure_category_filters("*:info");
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(const std::string& piece) const { return count(piece) > 0; }
  std::size_t count(const std::string& piece) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.find(piece) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::uint64_t sink_ = 0;
};

// A payload whose bytes differ from their neighbours, so a read from the
// wrong position shows.
inline std::string counting_mask_payload(const MaskParams& p) {
  const std::size_t n = std::size_t{p.tile_w} * p.tile_h * p.n_masks;
  std::string payload(n, '\0');
  for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
  return payload;
}

}  // namespace dtf::testing
