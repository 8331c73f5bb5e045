#include "app/linux_platform_services.h"

#include <QFile>
#include <QString>

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/paths/platform_paths.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

void set_error(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

}  // namespace

std::string app_resource_directory_for(const std::string& executable_dir) {
  if (executable_dir.empty()) return {};
  const fs::path folder = fs::u8path(executable_dir);
  const fs::path normal = folder.lexically_normal();
  const fs::path leaf = normal.has_filename() ? normal : normal.parent_path();
  if (leaf.filename() == "MacOS" && leaf.parent_path().filename() == "Contents") {
    const fs::path resources = leaf.parent_path() / "Resources";
    std::error_code ec;
    if (fs::is_directory(resources, ec)) return resources.string();
  }
  return executable_dir;
}

bool ProductGuiLinuxPlatformServices::move_archive_root_to_recycle_bin(const std::string& path, std::string* error) {
  if (error != nullptr) error->clear();
  if (path.empty()) {
    set_error(error, "Archive root path is empty.");
    return false;
  }
  if (!QFile::moveToTrash(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))) {
    set_error(error, "Freedesktop Trash move failed for archive root.");
    return false;
  }
  return true;
}

std::string ProductGuiLinuxPlatformServices::app_executable_directory() {
  const PlatformPathResult dir = platform_current_executable_dir();
  return dir.ok ? app_resource_directory_for(dir.path) : std::string();
}

std::string ProductGuiLinuxPlatformServices::component_install_root(const std::string&) { return {}; }

bool ProductGuiLinuxPlatformServices::run_silent_installer(const ProductGuiRunSilentInstallerRequest&,
                                                           std::string* error) {
  set_error(error, "Silent component installer is not available on Linux.");
  return false;
}

void install_linux_platform_services() {
  install_product_gui_platform_services(std::make_unique<ProductGuiLinuxPlatformServices>());
}

}  // namespace dtf::gui::runtime
