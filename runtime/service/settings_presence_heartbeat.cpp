#include "runtime/service/settings_presence_heartbeat.h"

#include <filesystem>
#include <system_error>

#include <QTimer>

#include "platform/paths/platform_paths.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/diagnostics/heartbeat.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {

bool runtime_app_config_file_exists(const char* folder_name, const std::string& file_name) {
  const PlatformPathResult resolved = platform_user_config_file(folder_name != nullptr ? folder_name : "", file_name);
  if (!resolved.ok || resolved.path.empty()) return false;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(resolved.path, error);
  if (error) return false;
  return std::filesystem::exists(status);
}

bool runtime_settings_file_present() {
  static constexpr const char* kSettingsFile = "settings.json";
  return runtime_app_config_file_exists(RipSettings::app_config_dir_name().c_str(), kSettingsFile) ||
         runtime_app_config_file_exists("KELMORIN", kSettingsFile);
}

void RuntimeEventLoopHeartbeat::tick() {
  if (first_tick_) {
    dtf::diagnostics_record_breadcrumb("gui_event_loop_heartbeat");
    first_tick_ = false;
  }
  dtf::diagnostics_heartbeat();
}

std::unique_ptr<QTimer> start_runtime_event_loop_heartbeat() {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(kRuntimeEventLoopHeartbeatIntervalMs);
  auto heartbeat = std::make_shared<RuntimeEventLoopHeartbeat>();
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [heartbeat] { heartbeat->tick(); });
  timer->start();
  dtf::diagnostics_heartbeat();
  return timer;
}

}  // namespace dtf::gui::runtime
