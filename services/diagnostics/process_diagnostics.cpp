#include "services/diagnostics/process_diagnostics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/foundation/logger.h"
#include "platform/paths/platform_paths.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/diagnostics/heartbeat.h"
#include "settings/document/rip_settings.h"

namespace dtf {
namespace {

std::int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The watchdog thread and what stops it; guarded by `mutex`.
struct Watchdog {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  bool stop = false;
  bool running = false;
};

Watchdog& watchdog() {
  static Watchdog instance;
  return instance;
}

std::atomic<bool> uploader_started{false};

void watch(Watchdog& dog) {
  // Report a hang once, and re-arm only after the loop has beaten again.
  bool reported = false;
  std::int64_t reported_beat = 0;
  std::unique_lock lock(dog.mutex);
  while (!dog.stop) {
    dog.wake.wait_for(lock, std::chrono::seconds(1), [&] { return dog.stop; });
    if (dog.stop) break;
    const std::int64_t last = diagnostics_last_heartbeat_steady_ms();
    if (reported && last != reported_beat) reported = false;
    if (!reported && diagnostics_heartbeat_overdue(last, steady_now_ms())) {
      reported = true;
      reported_beat = last;
      const std::int64_t silent_ms = steady_now_ms() - last;
      Logger::instance().log(LogCategory::diagnostics, LogLevel::ERROR,
                             "GUI event loop has not answered for ", silent_ms, " ms.");
      diagnostics_record_breadcrumb("gui_hang_detected", {{"silent_ms", std::to_string(silent_ms)}});
    }
  }
}

}  // namespace

bool diagnostics_heartbeat_overdue(std::int64_t last_beat_steady_ms, std::int64_t now_steady_ms) {
  return last_beat_steady_ms > 0 && now_steady_ms - last_beat_steady_ms > kDiagnosticsHangThresholdMs;
}

ProcessDiagnosticsInfo initialize_process_diagnostics(const ProcessDiagnosticsOptions& options) {
  ProcessDiagnosticsInfo info;
  std::string root = options.diagnostics_root;
  if (root.empty()) {
    const PlatformPathResult logs = platform_user_logs_dir(RipSettings::app_config_dir_name());
    if (!logs.ok || logs.path.empty()) {
      info.message = "Cannot resolve the diagnostics folder: " + logs.message;
      return info;
    }
    root = logs.path;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::u8path(root) / "diagnostics";
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    info.message = "Cannot create the diagnostics folder: " + ec.message();
    return info;
  }
  info.diagnostics_dir = folder.string();
  if (!Logger::instance().configure_file_logging(info.diagnostics_dir,
                                                 options.process_name.empty() ? "zuvra" : options.process_name)) {
    info.message = "Cannot open the diagnostics log file.";
    return info;
  }
  info.ok = true;
  diagnostics_record_breadcrumb("process_diagnostics_initialized",
                                {{"process", options.process_name}, {"production", options.production ? "1" : "0"}});
  return info;
}

void start_diagnostics_background_uploader() { uploader_started.store(true); }
void stop_diagnostics_background_uploader() { uploader_started.store(false); }

void start_diagnostics_hang_watchdog() {
  Watchdog& dog = watchdog();
  std::lock_guard lock(dog.mutex);
  if (dog.running) return;
  dog.stop = false;
  dog.running = true;
  dog.thread = std::thread([&dog] { watch(dog); });
}

void stop_diagnostics_hang_watchdog() {
  Watchdog& dog = watchdog();
  std::thread thread;
  {
    std::lock_guard lock(dog.mutex);
    if (!dog.running) return;
    dog.stop = true;
    dog.running = false;
    thread = std::move(dog.thread);
  }
  dog.wake.notify_all();
  thread.join();
}

bool diagnostics_hang_watchdog_running() {
  Watchdog& dog = watchdog();
  std::lock_guard lock(dog.mutex);
  return dog.running;
}

}  // namespace dtf
