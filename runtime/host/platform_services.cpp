#include "runtime/host/platform_services.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/foundation/logger.h"
#include "platform/paths/platform_paths.h"

namespace dtf::gui::runtime {
namespace {

// Installed once at start, before any worker runs; the atomics make the
// reads from workers well-defined without a lock on every call.
std::atomic<ProductGuiPlatformServices*> test_override{nullptr};
std::atomic<ProductGuiPlatformServices*> installed{nullptr};

std::unique_ptr<ProductGuiPlatformServices>& installed_owner() {
  static std::unique_ptr<ProductGuiPlatformServices> owner;
  return owner;
}

void set_error(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

LogLevel level_of(ProductGuiDialogIcon icon) {
  switch (icon) {
    case ProductGuiDialogIcon::warning:
      return LogLevel::WARN;
    case ProductGuiDialogIcon::error:
      return LogLevel::ERROR;
    default:
      return LogLevel::INFO;
  }
}

}  // namespace

void HeadlessProductGuiPlatformServices::show_message(const ProductGuiMessageRequest& request) {
  Logger::instance().log(level_of(request.icon), request.title.empty() ? "" : request.title + ": ", request.text);
}

ProductGuiArchiveCleanupChoice HeadlessProductGuiPlatformServices::show_archive_cleanup_prompt(
    const ProductGuiArchiveCleanupPromptRequest& request) {
  return request.default_choice;
}

ProductGuiColorConfigChoice HeadlessProductGuiPlatformServices::show_color_config_prompt(
    const ProductGuiColorConfigPromptRequest&) {
  return ProductGuiColorConfigChoice::cancel;
}

ProductGuiSettingsRecoveryChoice HeadlessProductGuiPlatformServices::show_settings_recovery_prompt(
    const ProductGuiSettingsRecoveryPromptRequest&) {
  return ProductGuiSettingsRecoveryChoice::exit;
}

ProductGuiDesktopResult HeadlessProductGuiPlatformServices::open_folder(const std::string& path) {
  if (path.empty()) return {false, "Folder path is empty."};
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::u8path(path), ec)) return {false, "Folder path does not exist."};
  return {false, "No desktop is available to open the folder."};
}

bool HeadlessProductGuiPlatformServices::move_archive_root_to_recycle_bin(const std::string&, std::string* error) {
  set_error(error, "Recycle-bin cleanup is not available on this platform.");
  return false;
}

std::string HeadlessProductGuiPlatformServices::app_executable_directory() {
  const PlatformPathResult dir = platform_current_executable_dir();
  return dir.ok ? dir.path : std::string();
}

std::string HeadlessProductGuiPlatformServices::component_install_root(const std::string&) { return {}; }

bool HeadlessProductGuiPlatformServices::run_silent_installer(const ProductGuiRunSilentInstallerRequest&,
                                                              std::string* error) {
  set_error(error, "Silent component installer is not available on this platform.");
  return false;
}

ProductGuiPlatformServices& product_gui_platform_services() {
  if (ProductGuiPlatformServices* services = test_override.load(std::memory_order_acquire)) return *services;
  if (ProductGuiPlatformServices* services = installed.load(std::memory_order_acquire)) return *services;
  static HeadlessProductGuiPlatformServices headless;
  return headless;
}

void install_product_gui_platform_services(std::unique_ptr<ProductGuiPlatformServices> services) {
  installed.store(services.get(), std::memory_order_release);
  installed_owner() = std::move(services);
}

void set_product_gui_platform_services_for_test(ProductGuiPlatformServices* services) {
  test_override.store(services, std::memory_order_release);
}

}  // namespace dtf::gui::runtime
