#include "services/updates/distribution_mode.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/paths/executable_path.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

// Backslashes become '/', trailing '/' go (but "/" stays), A-Z lower-cased.
std::string normalize_path_token(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The executable names of this product and of the former one, as archive
// copies carried them.
constexpr std::array<const char*, 6> kProductExecutableNames = {
    "zuvra.exe", "zuvra_gui.exe", "zuvra_updater.exe", "kelmorin.exe", "kelmorin_gui.exe", "dtf_updater.exe"};
constexpr std::array<const char*, 3> kLegacyArchiveNames = {"kelmorin.exe", "kelmorin_gui.exe", "dtf_updater.exe"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& names, const std::string& name) {
  for (const char* candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

bool regular_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string find_developer_tree(const fs::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  fs::path current = fs::weakly_canonical(folder, ec);
  if (ec) current = folder.lexically_normal();
  while (!current.empty()) {
    if (entry_exists(current / ".git") && entry_exists(current / "CMakeLists.txt")) return current.string();
    const fs::path parent = current.parent_path();
    if (parent.empty() || parent == current) break;
    current = parent;
  }
  return {};
}

}  // namespace

std::string distribution_mode_kind_string(DistributionModeKind kind) {
  switch (kind) {
    case DistributionModeKind::installer:
      return "installer";
    case DistributionModeKind::archive:
      return "archive";
    default:
      return "unknown";
  }
}

bool distribution_mode_requires_installer_migration(DistributionModeKind kind) {
  return kind == DistributionModeKind::archive;
}

DistributionModeInfo classify_distribution_mode(const DistributionModeProbeInput& input) {
  DistributionModeInfo info;
  const fs::path executable(input.executable_path);
  if (!input.executable_path.empty() && executable.has_root_directory()) {
    info.executable_dir = normalize_path_token(executable.lexically_normal().parent_path().string());
  }
  const std::string file_name = lower_ascii(executable.filename().string());
  const std::string installer_dir =
      input.local_app_data_dir.empty()
          ? std::string()
          : normalize_path_token((fs::path(input.local_app_data_dir) / "Programs" / "ZUVRA").lexically_normal().string());
  const std::string developer_dir = input.developer_tree_root.empty()
                                        ? std::string()
                                        : normalize_path_token(fs::path(input.developer_tree_root).lexically_normal().string());

  const auto decide = [&](DistributionModeKind kind, const char* reason) {
    info.kind = kind;
    info.reason = reason;
  };
  if (input.install_marker_present) {
    decide(DistributionModeKind::installer, "install marker present");
  } else if (input.uninstaller_present) {
    decide(DistributionModeKind::installer, "installer uninstaller present");
  } else if (!info.executable_dir.empty() && info.executable_dir == installer_dir) {
    decide(DistributionModeKind::installer, "standard per-user installer directory");
  } else if (input.archive_migration_marker_present) {
    decide(DistributionModeKind::archive, "archive migration marker present");
  } else if (!developer_dir.empty() && !info.executable_dir.empty() &&
             (info.executable_dir == developer_dir || info.executable_dir.rfind(developer_dir + "/", 0) == 0)) {
    decide(DistributionModeKind::unknown, "developer tree or local build output");
  } else if (contains(kLegacyArchiveNames, file_name)) {
    decide(DistributionModeKind::archive, "legacy archive executable name");
  } else if (contains(kProductExecutableNames, file_name)) {
    decide(DistributionModeKind::archive, "product executable outside installer directory");
  } else {
    decide(DistributionModeKind::unknown, "path does not match installer or archive signals");
  }
  const bool archive = info.kind == DistributionModeKind::archive;
  info.migration_required = archive;
  info.productive_use_allowed = !archive;
  return info;
}

DistributionModeInfo classify_distribution_mode_for_executable_path(const std::string& executable_path) {
  DistributionModeProbeInput input;
  input.executable_path = executable_path;
  const fs::path folder = fs::path(executable_path).parent_path();
  input.developer_tree_root = find_developer_tree(folder);
  input.install_marker_present = regular_file_at(folder / "zuvra_installation.json");
  input.uninstaller_present = regular_file_at(folder / "unins000.exe");
  input.archive_migration_marker_present = regular_file_at(folder / "zuvra_archive_migration_required.json");
  return classify_distribution_mode(input);
}

DistributionModeInfo classify_current_process_distribution_mode() {
  int error = 0;
  return classify_distribution_mode_for_executable_path(platform::executable_path(error));
}

}  // namespace dtf
