#include "core/foundation/logger.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/string_util.h"

namespace dtf {

namespace fs = std::filesystem;

namespace {

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string current_date_stamp() { return local_time_text("%Y%m%d"); }

bool parse_log_category(std::string name, LogCategory* out) {
  name = lower_ascii(trim_copy(std::move(name)));
  if (name == "general" || name == "default") {
    *out = LogCategory::general;
  } else if (name == "diagnostics" || name == "diagnostic") {
    *out = LogCategory::diagnostics;
  } else if (name == "updater" || name == "update") {
    *out = LogCategory::updater;
  } else {
    return false;
  }
  return true;
}

bool parse_level(const std::string& text, LogLevel* out) {
  const std::string v = lower_ascii(trim_copy(text));
  if (v == "0" || v == "debug" || v == "trace") {
    *out = LogLevel::DEBUG;
  } else if (v == "1" || v == "info") {
    *out = LogLevel::INFO;
  } else if (v == "2" || v == "warn" || v == "warning") {
    *out = LogLevel::WARN;
  } else if (v == "3" || v == "err" || v == "error") {
    *out = LogLevel::ERROR;
  } else {
    return false;
  }
  return true;
}

// Splits at every ',' and ';', trims, drops empty entries.
template <typename Fn>
void for_each_filter_entry(const std::string& text, Fn&& fn) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    std::string entry = trim_copy(text.substr(start, stop - start));
    if (!entry.empty()) fn(entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

}  // namespace

const char* log_category_name(LogCategory category) {
  switch (category) {
    case LogCategory::diagnostics:
      return "diagnostics";
    case LogCategory::updater:
      return "updater";
    default:
      return "general";
  }
}

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

Logger::Logger() {
  for (auto& level : category_levels_) level.store(static_cast<std::int32_t>(LogLevel::DEBUG));
}

Logger::~Logger() {
  std::lock_guard lock(file_mutex_);
  if (file_.is_open()) file_.close();
}

const char* Logger::level_text(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::INFO:
      return "INFO ";
    case LogLevel::WARN:
      return "WARN ";
    case LogLevel::ERROR:
      return "ERROR";
  }
  return "?????";
}

std::string Logger::timestamp() { return local_time_text("%H:%M:%S"); }
std::string Logger::timestamp_full() { return local_time_text("%Y-%m-%d %H:%M:%S"); }

bool Logger::enabled(LogCategory category, LogLevel level) const {
  const auto v = static_cast<std::int32_t>(level);
  if (v < min_level_.load(std::memory_order_relaxed)) return false;
  const int index = in_range(category) ? static_cast<int>(category) : 0;
  return v >= category_levels_[index].load(std::memory_order_relaxed);
}

LogLevel Logger::category_min_level(LogCategory category) const {
  const int index = in_range(category) ? static_cast<int>(category) : 0;
  return static_cast<LogLevel>(category_levels_[index].load(std::memory_order_relaxed));
}

void Logger::emit_log_line(LogCategory category, LogLevel level, const std::string& line) noexcept {
  const bool flush = category == LogCategory::diagnostics || level == LogLevel::WARN || level == LogLevel::ERROR;
  std::vector<SinkEntry> sinks;
  try {
    std::lock_guard lock(sink_mutex_);
    sinks = sinks_;
  } catch (...) {
    // Without a copy of the sinks the line still reaches the ring, the file
    // and the console.
    sinks.clear();
  }
  record_line(line, flush);
  if (sinks.empty()) {
    std::lock_guard lock(console_mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (flush) std::fflush(stdout);
    return;
  }
  for (const auto& sink : sinks) {
    try {
      sink.callback(level, line);
    } catch (...) {
      // A failing sink must not take the caller down with it.
    }
  }
}

std::uint64_t Logger::add_sink(Sink callback) {
  if (!callback) return 0;
  std::lock_guard lock(sink_mutex_);
  const std::uint64_t id = next_sink_id_++;
  sinks_.push_back(SinkEntry{id, std::move(callback)});
  return id;
}

bool Logger::remove_sink(std::uint64_t id) {
  std::lock_guard lock(sink_mutex_);
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->id == id) {
      sinks_.erase(it);
      return true;
    }
  }
  return false;
}

void Logger::apply_category_levels(const LogLevel (&levels)[kLogCategoryCount]) {
  for (int i = 0; i < kLogCategoryCount; ++i) {
    category_levels_[i].store(static_cast<std::int32_t>(levels[i]), std::memory_order_relaxed);
  }
}

bool Logger::configure_category_filters(const std::string& filter_text) {
  LogLevel working[kLogCategoryCount] = {LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG};
  bool applied = false;
  bool valid = true;
  for_each_filter_entry(filter_text, [&](const std::string& entry) {
    const std::size_t sep = entry.find_first_of(":=");
    if (sep == std::string::npos) {
      valid = false;
      return;
    }
    LogLevel level;
    if (!parse_level(entry.substr(sep + 1), &level)) {
      valid = false;
      return;
    }
    const std::string name = trim_copy(entry.substr(0, sep));
    if (name == "*") {
      for (auto& l : working) l = level;
    } else {
      LogCategory category;
      if (!parse_log_category(name, &category)) {
        valid = false;
        return;
      }
      working[static_cast<int>(category)] = level;
    }
    applied = true;
  });
  if (applied && valid) {
    apply_category_levels(working);
    return true;
  }
  const LogLevel all_debug[kLogCategoryCount] = {LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG};
  apply_category_levels(all_debug);
  return false;
}

bool Logger::configure_category_filters_from_env() {
  if (const char* filter = env_value("ZUVRA_LOG_FILTER")) {
    return configure_category_filters(filter);
  }
  const LogLevel all_debug[kLogCategoryCount] = {LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG};
  const char* categories = env_value("ZUVRA_LOG_CATEGORIES");
  if (categories == nullptr) {
    apply_category_levels(all_debug);
    return false;
  }
  LogLevel working[kLogCategoryCount] = {LogLevel::WARN, LogLevel::WARN, LogLevel::WARN};
  bool applied = false;
  bool valid = true;
  for_each_filter_entry(categories, [&](const std::string& entry) {
    if (entry == "*") {
      for (auto& l : working) l = LogLevel::DEBUG;
      applied = true;
      return;
    }
    LogCategory category;
    if (!parse_log_category(entry, &category)) {
      valid = false;
      return;
    }
    working[static_cast<int>(category)] = LogLevel::DEBUG;
    applied = true;
  });
  if (applied && valid) {
    apply_category_levels(working);
    return true;
  }
  apply_category_levels(all_debug);
  return false;
}

bool Logger::configure_file_logging(const std::string& directory, const std::string& file_prefix) {
  if (directory.empty()) return false;
  std::lock_guard lock(file_mutex_);
  if (file_.is_open()) file_.close();
  date_stamp_.clear();
  log_path_.clear();
  log_dir_ = directory;
  std::string prefix = file_prefix.empty() ? std::string("zuvra") : file_prefix;
  for (char& c : prefix) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (!keep) c = '_';
  }
  file_prefix_ = prefix;
  return open_log_for_date_locked(current_date_stamp());
}

void Logger::disable_file_logging() {
  std::lock_guard lock(file_mutex_);
  if (file_.is_open()) file_.close();
  log_dir_.clear();
  file_prefix_.clear();
  date_stamp_.clear();
  log_path_.clear();
}

std::string Logger::current_log_path() const {
  std::lock_guard lock(file_mutex_);
  return log_path_;
}

bool Logger::open_log_for_date_locked(const std::string& date_stamp) {
  if (log_dir_.empty()) return false;
  const auto fail = [&] {
    if (file_.is_open()) file_.close();
    file_.clear();
    date_stamp_.clear();
    log_path_.clear();
    return false;
  };
  try {
    std::error_code ec;
    fs::create_directories(log_dir_, ec);
    // Whatever file is open stays open: at midnight yesterday's file keeps
    // receiving lines until today's can be opened.
    if (ec) return false;
    const fs::path path = fs::path(log_dir_) / (file_prefix_ + "_" + date_stamp + ".log");
    const auto size = fs::file_size(path, ec);
    if (!ec && size >= kRotateBytes) {
      const std::string base = path.string();
      fs::remove(base + ".5", ec);
      for (int n = 4; n >= 1; --n) {
        const std::string from = base + "." + std::to_string(n);
        if (fs::exists(from, ec)) fs::rename(from, base + "." + std::to_string(n + 1), ec);
      }
      fs::rename(path, base + ".1", ec);
    }
    if (file_.is_open()) file_.close();
    file_.clear();
    file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_.is_open() || !file_.good()) return fail();
    date_stamp_ = date_stamp;
    log_path_ = path.string();
    file_ << '\n' << timestamp_full() << " [INFO ] ===== logging started: " << log_path_ << " =====\n";
    file_.flush();
    return true;
  } catch (...) {
    return fail();
  }
}

void Logger::push_recent_line_locked(const std::string& line) {
  std::string entry = diagnostic_utf8_text(line, kRingMaxLineBytes, "... [truncated]");
  recent_bytes_ += entry.size() + 1;
  recent_.push_back(std::move(entry));
  while (recent_.size() > kRingMaxLines || recent_bytes_ > kRingMaxBytes) {
    recent_bytes_ -= recent_.front().size() + 1;
    recent_.pop_front();
  }
}

void Logger::record_line(const std::string& line, bool flush) noexcept {
  if (line.empty()) return;
  std::lock_guard lock(file_mutex_);
  try {
    push_recent_line_locked(line);
  } catch (...) {
    // Out of memory for the ring: the file below still gets the line.
  }
  try {
    if (!log_dir_.empty()) {
      const std::string stamp = current_date_stamp();
      if (!file_.is_open() || !file_.good() || stamp != date_stamp_) open_log_for_date_locked(stamp);
    }
    if (file_.is_open() && file_.good()) {
      file_ << line << '\n';
      if (flush) file_.flush();
    }
  } catch (...) {
  }
}

std::vector<std::string> Logger::recent_lines_snapshot(std::size_t max_lines) const {
  std::lock_guard lock(file_mutex_);
  std::size_t n = recent_.size();
  if (max_lines != 0 && max_lines < n) n = max_lines;
  return std::vector<std::string>(recent_.end() - static_cast<std::ptrdiff_t>(n), recent_.end());
}

void Logger::flush_file() {
  std::lock_guard lock(file_mutex_);
  if (file_.is_open() && file_.good()) file_.flush();
}

void Logger::flush() {
  flush_file();
  std::lock_guard lock(console_mutex_);
  std::fflush(stdout);
}

void Logger::append_external_line(const std::string& text) noexcept {
  if (text.empty()) return;
  const bool important = text.find("[WARN]") != std::string::npos || text.find("[ERROR]") != std::string::npos ||
                         text.find("[FAIL]") != std::string::npos || text.find("[CRASH]") != std::string::npos;
  try {
    record_line(timestamp() + " [UI   ] " + text, important);
  } catch (...) {
  }
}

}  // namespace dtf
