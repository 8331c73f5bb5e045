#include "sdk/media_service/logger.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "sdk/common/debug_folder.h"
#include "sdk/common/os_file.h"

namespace msc::logger {
namespace {

// Owns the logger from its creation until the library is unloaded; the
// pointer that callers test goes first.
struct LoggerOwner {
  std::unique_ptr<Logger> logger;
  ~LoggerOwner();
};

LoggerOwner g_owner;
std::mutex g_create_mutex;

std::string to_utf8(const std::wstring& text) {
  std::string out;
  for (const wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace

std::atomic<Logger*> Logger::s_logger{nullptr};

LoggerOwner::~LoggerOwner() {
  Logger::Release();
}

void Logger::Initialize() {
  std::lock_guard<std::mutex> lock(g_create_mutex);
  if (s_logger.load() != nullptr) return;
  const std::string folder = GetDefaultDebugFolder(DEBUG_FOLDER_DECK_API);
  if (folder.empty()) return;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw std::system_error(errno, std::generic_category(), "log folder");
  }
  // The log carries addresses, serial numbers and file names: only a folder
  // of this user that nobody else can reach switches it on.
  if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || !IsPrivateFolder(folder.c_str())) return;
  g_owner.logger.reset(new Logger(folder));
  s_logger.store(g_owner.logger.get(), std::memory_order_release);
}

void Logger::Release() {
  std::lock_guard<std::mutex> lock(g_create_mutex);
  s_logger.store(nullptr);
  g_owner.logger.reset();
}

Logger::Logger(std::string folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Time now = CurrentLocalTime();
  char name[255];
  std::snprintf(name, sizeof(name), "deck-log_%s_%d.log", now.ToDateString("-").c_str(), GetCurrentPID());
  m_path = folder + "/" + name;
}

Logger::~Logger() { std::lock_guard<std::mutex> lock(m_mutex); }

void Logger::LogTrace(const char* function, int line, const std::string& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Time now = CurrentLocalTime();
  Append(now.ToString("/") + "\t" + (function != nullptr ? function : "") + ":" + std::to_string(line) + "\t" +
         message + "\n");
}

void Logger::LogTrace(const char* function, int line, const std::wstring& message) {
  const std::wstring name = Utf8ToWideString(function != nullptr ? function : "", L"?");
  std::lock_guard<std::mutex> lock(m_mutex);
  const Time now = CurrentLocalTime();
  Append(now.ToString("/") + "\t" + to_utf8(name) + ":" + std::to_string(line) + "\t" + to_utf8(message) + "\n");
}

// Each line is appended and the file closed again, so every line reaches the
// file whole even if the process ends right after it. A file that cannot be
// opened loses the line, as a failed stream would.
void Logger::Append(const std::string& line) {
  COSFile file(m_path.c_str(), OS_FILE_MODE_AB_PLUS);
  if (file.Open() == 0) return;
  file.Write(line.data(), line.size());
  file.Close();
}

}  // namespace msc::logger
