#pragma once

// How the running copy reached the user: through the installer, or as an
// unpacked archive that must first be moved to the installed build. The
// decision is lexical over the executable's path plus three marker files
// next to it; a source tree with a local build is neither.

#include <cstdint>
#include <string>

namespace dtf {

enum class DistributionModeKind : std::int32_t { installer = 0, archive = 1, unknown = 2 };

struct DistributionModeProbeInput {
  std::string executable_path;
  std::string local_app_data_dir;  // the standard installation is <this>/Programs/ZUVRA
  std::string developer_tree_root;
  bool install_marker_present = false;            // "zuvra_installation.json"
  bool uninstaller_present = false;               // "unins000.exe"
  bool archive_migration_marker_present = false;  // "zuvra_archive_migration_required.json"
};

struct DistributionModeInfo {
  DistributionModeKind kind = DistributionModeKind::unknown;
  std::string executable_dir;  // lower-cased, '/'-separated token of the executable's folder
  std::string reason;
  bool migration_required = false;
  bool productive_use_allowed = true;
};

// "installer", "archive", or "unknown" for anything else.
std::string distribution_mode_kind_string(DistributionModeKind kind);
bool distribution_mode_requires_installer_migration(DistributionModeKind kind);

DistributionModeInfo classify_distribution_mode(const DistributionModeProbeInput& input);
// Reads the markers beside `executable_path` and looks for a source tree
// (a folder holding ".git" and "CMakeLists.txt") above it.
DistributionModeInfo classify_distribution_mode_for_executable_path(const std::string& executable_path);
// The running process (/proc/self/exe).
DistributionModeInfo classify_current_process_distribution_mode();

}  // namespace dtf
