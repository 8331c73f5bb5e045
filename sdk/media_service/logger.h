#pragma once

// The library's own trace log, separate from the main program's log. It
// exists only when its folder (the per-user logs folder's
// "Tavik/deck-api-log") is present, private and writable; callers test for it
// before they format anything, so without the folder no message is even built.

#include <atomic>
#include <mutex>
#include <string>

#include "sdk/media_service/utility.h"

namespace msc::logger {

class Logger {
 public:
  // Creates the logger once, if the log folder is usable. An error while
  // looking at the folder, other than its absence, is thrown.
  static void Initialize();
  // The logger, or null while there is none. Set once, read without a lock.
  static Logger* Get() { return s_logger.load(std::memory_order_acquire); }

  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // One line: local time, tab, function ":" line, tab, message.
  void LogTrace(const char* function, int line, const std::string& message);
  void LogTrace(const char* function, int line, const std::wstring& message);

  const std::string& FilePath() const { return m_path; }

  // Drops the logger (at unload; tests use it to start again), so that the
  // next Initialize looks at the folder again.
  static void Release();

 private:
  explicit Logger(std::string folder);
  void Append(const std::string& line);

  static std::atomic<Logger*> s_logger;

  std::mutex m_mutex;
  std::string m_path;
};

}  // namespace msc::logger

// Writes a trace line when the log exists; the arguments are not evaluated
// otherwise.
#define MSC_LOG(function, ...)                                                                  \
  do {                                                                                          \
    if (::msc::logger::Logger* msc_log_ = ::msc::logger::Logger::Get(); msc_log_ != nullptr) { \
      msc_log_->LogTrace(function, __LINE__, ::msc::stringFormatA(__VA_ARGS__));                \
    }                                                                                           \
  } while (0)
