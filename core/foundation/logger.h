#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace dtf {

enum class LogLevel : std::int32_t { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3 };

enum class LogCategory : std::int32_t { general = 0, diagnostics = 1, updater = 2 };
inline constexpr int kLogCategoryCount = 3;

const char* log_category_name(LogCategory category);

// The process-wide logger. Lines go to the in-memory ring of recent lines,
// the dated log file when one is configured, and either standard output or
// the registered sinks.
class Logger {
 public:
  using Sink = std::function<void(LogLevel, const std::string& line)>;
  struct SinkEntry {
    std::uint64_t id = 0;
    Sink callback;
  };

  static Logger& instance();

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // General category: the line carries no category field.
  // Logging never throws: a line that cannot be built (no memory, a piece
  // whose stream insertion throws) is dropped, so that a failure being
  // reported is never replaced by a failure of its report.
  template <typename... Pieces>
  void log(LogLevel level, const Pieces&... pieces) noexcept {
    if (!enabled(LogCategory::general, level)) return;
    try {
      std::ostringstream out;
      out << timestamp() << " [" << level_text(level) << "] ";
      (out << ... << pieces);
      emit_log_line(LogCategory::general, level, out.str());
    } catch (...) {
    }
  }

  template <typename... Pieces>
  void log(LogCategory category, LogLevel level, const Pieces&... pieces) noexcept {
    if (!in_range(category)) category = LogCategory::general;
    if (!enabled(category, level)) return;
    try {
      std::ostringstream out;
      out << timestamp() << " [" << level_text(level) << "] [" << log_category_name(category) << "] ";
      (out << ... << pieces);
      emit_log_line(category, level, out.str());
    } catch (...) {
    }
  }

  // Cheap pre-test so callers can skip building expensive messages.
  bool enabled(LogCategory category, LogLevel level) const;

  void emit_log_line(LogCategory category, LogLevel level, const std::string& line) noexcept;

  std::uint64_t add_sink(Sink callback);
  bool remove_sink(std::uint64_t id);

  bool configure_category_filters(const std::string& filter_text);
  bool configure_category_filters_from_env();
  LogLevel category_min_level(LogCategory category) const;

  bool configure_file_logging(const std::string& directory, const std::string& file_prefix);
  void disable_file_logging();
  std::string current_log_path() const;

  void flush_file();
  void flush();

  void append_external_line(const std::string& text) noexcept;
  void record_line(const std::string& line, bool flush) noexcept;
  std::vector<std::string> recent_lines_snapshot(std::size_t max_lines) const;

  static std::string timestamp();
  static std::string timestamp_full();
  static const char* level_text(LogLevel level);

  static constexpr std::size_t kRingMaxLines = 5000;
  static constexpr std::uint64_t kRingMaxBytes = 4u * 1024u * 1024u;
  static constexpr std::size_t kRingMaxLineBytes = 65536;
  static constexpr std::uint64_t kRotateBytes = 50u * 1024u * 1024u;

 private:
  Logger();
  ~Logger();

  static bool in_range(LogCategory category) {
    const auto v = static_cast<std::int32_t>(category);
    return v >= 0 && v < kLogCategoryCount;
  }

  bool open_log_for_date_locked(const std::string& date_stamp);
  void push_recent_line_locked(const std::string& line);
  void apply_category_levels(const LogLevel (&levels)[kLogCategoryCount]);

  // Levels are read by every log call on every thread without a lock and
  // written only by the configuration calls; relaxed atomics make that
  // race well-defined without costing the hot path anything.
  std::atomic<std::int32_t> min_level_{static_cast<std::int32_t>(LogLevel::INFO)};
  std::atomic<std::int32_t> category_levels_[kLogCategoryCount];

  // Never two of these held at once.
  mutable std::mutex sink_mutex_;
  mutable std::mutex console_mutex_;
  mutable std::mutex file_mutex_;

  std::uint64_t next_sink_id_ = 1;
  std::vector<SinkEntry> sinks_;

  // Guarded by file_mutex_.
  std::ofstream file_;
  std::string log_dir_;
  std::string file_prefix_;
  std::string date_stamp_;
  std::string log_path_;
  std::deque<std::string> recent_;
  std::uint64_t recent_bytes_ = 0;
};

}  // namespace dtf
