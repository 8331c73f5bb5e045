#include "runtime/workspace/perf_telemetry.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>

#include "platform/paths/platform_paths.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// One writer for the process: appends and the move aside at the cap happen
// under this lock, so concurrent lines stay whole and none is lost to a
// rotation racing an append.
std::mutex& telemetry_mutex() {
  static std::mutex mutex;
  return mutex;
}

void rotate_when_full(const fs::path& file, std::uint64_t incoming) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size + incoming <= kRuntimePerfTelemetryMaxBytes) return;
  fs::path aside = file;
  aside += ".1";
  fs::rename(file, aside, ec);
  if (ec) fs::remove(file, ec);  // never let a file that cannot move aside grow on
}

}  // namespace

std::string runtime_perf_telemetry_path() {
  try {
    const PlatformPathResult config = platform_user_config_file(RipSettings::app_config_dir_name(),
                                                                kRuntimePerfTelemetryFileName);
    if (config.ok && !config.path.empty()) return config.path;
    const std::string settings = RipSettings::settings_path();
    if (settings.empty()) return {};
    return (fs::path(settings).parent_path() / kRuntimePerfTelemetryFileName).string();
  } catch (...) {
    return {};
  }
}

void append_runtime_perf_telemetry_line(const std::string& text) {
  try {
    const std::string path = runtime_perf_telemetry_path();
    if (path.empty()) return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string line = "ts_ms=" + std::to_string(now) + " source=runtime " + text + "\n";
    std::lock_guard<std::mutex> lock(telemetry_mutex());
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    rotate_when_full(path, line.size());
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    std::fclose(file);
  } catch (...) {
    // Telemetry never fails the work it describes.
  }
}

std::string runtime_perf_name_for_path(const std::string& path) {
  try {
    return fs::path(path).filename().string();
  } catch (...) {
    return {};
  }
}

}  // namespace dtf::gui::runtime
