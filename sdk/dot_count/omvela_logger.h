#pragma once

// The dot-count library's own diagnostic log. It is written only when the
// folder "omvela_log" exists inside the SDK's per-user log folder and is
// private; each instance creation starts a new file there, opened by the
// library itself, so the process's standard streams are never touched and
// only the library's own lines reach the file.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/dot_count/omvela_except.h"

class COSFile;

namespace omvela {

enum LogLevel : int { kTrace = 0, kDebug = 1, kInfo = 2, kWarn = 3, kError = 4, kFatal = 5 };

class Logger {
 public:
  static const std::map<LogLevel, std::string> LEVEL_STR;

  // Starts a new log file when the log folder is there; otherwise keeps
  // whatever file is open.
  static void ResetDefaultLogger();
  // Local time of the current second, "YYYY-MM-DD HH:MM:SS".
  static std::string GetLogTime();
  // The folder the log goes to: empty when logging is off.
  static std::string LogFolder();
  // The file the log currently goes to, empty when none.
  static std::string CurrentFile();
  // Closes the open file (tests and library unload).
  static void Close();

  template <typename... Args>
  static void Log(LogLevel level, const std::string& pattern, const Args&... args) {
    if (level < s_filter || !IsOpen()) return;
    Write(level, Format(pattern, args...));
  }

 private:
  static bool IsOpen();
  static void Write(LogLevel level, const std::string& text);
  static const int s_filter = kInfo;
};

}  // namespace omvela
