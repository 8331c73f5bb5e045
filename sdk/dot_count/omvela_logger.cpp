#include "sdk/dot_count/omvela_logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "sdk/common/debug_folder.h"
#include "sdk/common/os_file.h"

namespace omvela {

namespace {

// COSFile keeps a pointer to its path, so the path lives beside it.
struct LogFile {
  std::string path;
  COSFile file;
};

struct LogState {
  std::mutex mutex;
  std::unique_ptr<LogFile> file;
  std::string path;
};

// Released with the library: a heap object would be lost at every unload.
LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

const std::map<LogLevel, std::string> Logger::LEVEL_STR = {
    {kTrace, "trace"}, {kDebug, "debug"}, {kInfo, "info"}, {kWarn, "warn"}, {kError, "error"}, {kFatal, "fatal"}};

std::string Logger::GetLogTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string Logger::LogFolder() {
  std::string base = GetDefaultDebugFolder(DEBUG_FOLDER_LOG);
  if (base.empty()) return {};
  // The SDK's log folder holds the plug-in's logs; ours is a folder beside
  // them, switched on only by the user creating it privately.
  size_t slash = base.find_last_of('/');
  std::string folder = (slash == std::string::npos ? base : base.substr(0, slash)) + "/omvela_log";
  return IsPrivateFolder(folder.c_str()) ? folder : std::string();
}

void Logger::ResetDefaultLogger() {
  std::string folder = LogFolder();
  if (folder.empty()) return;
  try {
    std::string stamp;
    for (char c : GetLogTime()) {
      if (c == '-' || c == ':') continue;
      stamp += c == ' ' ? '_' : c;
    }
    // Names carry the process and a counter: several instances in one second
    // each get their own file, and an existing name is never reused.
    static std::atomic<unsigned> counter{0};
    auto file = std::make_unique<LogFile>();
    std::string path;
    for (int attempt = 0; attempt < 100; ++attempt) {
      file->path = folder + "/omvela_log_" + stamp + "_" + std::to_string(getpid()) + "_" +
                   std::to_string(counter++) + ".log";
      if (file->file.Open(file->path.c_str(), OS_FILE_MODE_AB_PLUS) == 1) {
        path = file->path;
        break;
      }
    }
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (path.empty()) return;  // keep the earlier file, as with a missing folder
    state.file = std::move(file);
    state.path = path;
  } catch (...) {
    std::fputs("Faile to initialize logger.\n", stderr);
  }
}

std::string Logger::CurrentFile() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.path;
}

void Logger::Close() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.file.reset();
  state.path.clear();
}

bool Logger::IsOpen() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.file != nullptr;
}

void Logger::Write(LogLevel level, const std::string& text) {
  std::string line = "[" + GetLogTime() + "] [" + LEVEL_STR.at(level) + "] " + text + "\n";
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.file) return;
  state.file->file.Write(line.data(), line.size());
  // A seek hands the buffered line to the system: every line is on disk
  // before the call that wrote it returns.
  state.file->file.Seek(0, SEEK_END);
}

Except::Except(uint32_t code, std::string message) : m_code(code), m_message(std::move(message)) {
  Logger::Log(kError, "Error Code:{}, What:{}", m_code, m_message);
}

}  // namespace omvela
