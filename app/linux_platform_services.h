#pragma once

// The program's platform services on Linux: the Qt message boxes and
// prompts, plus the file operations of the desktop: the freedesktop Trash
// (through Qt), the folder the program's data files ship in, and no
// separately installed components. The platform has no application-update
// framework of its own: updates go through the runtime's update session,
// so the update operations keep the base class's "not handled" answers.

#include <string>

#include "ui/dialogs/platform_prompts/qt_platform_services.h"

namespace dtf::gui::runtime {

class ProductGuiLinuxPlatformServices : public dtf::gui::qt::QtProductGuiPlatformServices {
 public:
  bool move_archive_root_to_recycle_bin(const std::string& path, std::string* error) override;
  std::string app_executable_directory() override;
  std::string component_install_root(const std::string& component) override;
  bool run_silent_installer(const ProductGuiRunSilentInstallerRequest& request, std::string* error) override;
};

// The folder the shipped data files are found in, for an executable in
// `executable_dir`: ".../Contents/Resources" when the executable sits in
// ".../Contents/MacOS" of an application bundle and that folder exists,
// otherwise the executable's own folder (empty stays empty).
std::string app_resource_directory_for(const std::string& executable_dir);

// Installs the Linux services as the process's services.
void install_linux_platform_services();

}  // namespace dtf::gui::runtime
