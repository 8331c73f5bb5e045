#include "services/updates/archive_installer_migration.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/files/json_file.h"
#include "platform/paths/platform_paths.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kDocumentCap = 1024 * 1024;
constexpr const char* kStateFolder = "archive_installer_migration";
constexpr const char* kPendingManifest = "zuvra_migration_manifest.json";
constexpr const char* kCompleteMarker = "zuvra_migration_complete.json";
constexpr const char* kDecisionFile = "old_folder_cleanup_decision.json";
constexpr const char* kKnownFiles[] = {"settings.json",           "job_settings.json",         "icc_settings.json",
                                       "hotfolder_settings.json", "hotfolder_state.json",      "hotfolder_runtime_state.json",
                                       "hotfolder_history.json"};
constexpr const char* kKnownFolders[] = {"profiles", "presets", "recent", "linearization", "color_configs"};
constexpr const char* kArchiveMarkers[] = {"zuvra_archive_migration_required.json",
                                           "kelmorin_gui.exe",
                                           "kelmorin.exe",
                                           "dtf_updater.exe",
                                           "zuvra_gui.exe",
                                           "zuvra.exe"};
constexpr int kGitSearchDepth = 16;

std::int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? std::string() : (fs::path(folder) / name).string();
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string json_string_or_empty(const json& document, const char* key) {
  const auto it = document.find(key);
  return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void add_record(ArchiveInstallerMigrationResult& result, std::string relative, std::string source, std::string target,
                const char* status, std::string message) {
  const std::string kind = status;
  if (kind == "copied") ++result.copied_count;
  if (kind == "skipped_existing") ++result.skipped_existing_count;
  if (kind == "missing") ++result.missing_count;
  if (kind == "failed") {
    ++result.failed_count;
    result.ok = false;
    if (result.error.empty()) result.error = message;
  }
  result.records.push_back({std::move(relative), std::move(source), std::move(target), kind, std::move(message)});
}

// Copies `source` to `target` unless the target exists; records what it did.
void copy_if_missing(ArchiveInstallerMigrationResult& result, const std::string& relative, const fs::path& source,
                     const fs::path& target) {
  if (entry_exists(target)) {
    add_record(result, relative, source.string(), target.string(), "skipped_existing", "");
    return;
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    add_record(result, relative, source.string(), target.string(), "failed",
               "cannot create target directory: " + ec.message());
    return;
  }
  fs::copy_file(source, target, fs::copy_options::none, ec);
  if (ec) {
    add_record(result, relative, source.string(), target.string(), "failed", ec.message());
    return;
  }
  add_record(result, relative, source.string(), target.string(), "copied", "");
}

void copy_one_file_if_missing(ArchiveInstallerMigrationResult& result, const std::string& source_root,
                              const std::string& target_root, const std::string& relative) {
  if (source_root.empty() || target_root.empty()) return;
  const fs::path source = fs::path(source_root) / relative;
  const fs::path target = fs::path(target_root) / relative;
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    add_record(result, relative, source.string(), target.string(), "missing", "");
    return;
  }
  copy_if_missing(result, relative, source, target);
}

void copy_known_files_if_missing(ArchiveInstallerMigrationResult& result, const std::string& source_root,
                                 const std::string& target_root) {
  if (source_root.empty()) return;
  for (const char* name : kKnownFiles) copy_one_file_if_missing(result, source_root, target_root, name);
}

void copy_known_dirs_if_missing(ArchiveInstallerMigrationResult& result, const std::string& source_root,
                                const std::string& target_root) {
  if (source_root.empty() || target_root.empty()) return;
  for (const char* name : kKnownFolders) {
    const fs::path folder = fs::path(source_root) / name;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
      std::error_code entry_error;
      if (it->is_regular_file(entry_error) && !entry_error) {
        const fs::path below = it->path().lexically_relative(folder);
        if (!below.empty()) copy_one_file_if_missing(result, source_root, target_root, (fs::path(name) / below).string());
      }
      it.increment(ec);
    }
    if (ec) add_record(result, name, folder.string(), (fs::path(target_root) / name).string(), "failed", ec.message());
  }
}

fs::path absolute_normal_or_empty(const std::string& text) {
  if (text.empty()) return {};
  std::error_code ec;
  fs::path path = fs::absolute(text, ec);
  if (ec) path = text;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) canonical = path;
  fs::path normal = canonical.lexically_normal();
  // "/a/b/" and "/a/b" name one folder.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool same_path_normal(const fs::path& normal, const std::string& other) {
  if (normal.empty() || other.empty()) return false;
  return normal == absolute_normal_or_empty(other);
}

bool two_levels_below_a_root(const fs::path& path) {
  if (path.empty() || path == path.root_path()) return false;
  const fs::path parent = path.parent_path();
  return !parent.empty() && parent != path && parent != path.root_path();
}

bool inside_source_tree(const fs::path& path) {
  fs::path folder = path;
  for (int level = 0; level < kGitSearchDepth; ++level) {
    if (entry_exists(folder / ".git")) return true;
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  return false;
}

// Personal folders that must never be moved away, whatever the manifest
// named: the Windows profile variables of the original, and on this
// platform the home folder with its Downloads and Desktop.
std::vector<std::string> personal_folders() {
  std::vector<std::string> folders;
  for (const char* home_variable : {"USERPROFILE", "HOME"}) {
    const std::string home = platform_getenv_utf8(home_variable);
    if (home.empty()) continue;
    folders.push_back(home);
    folders.push_back((fs::path(home) / "Downloads").string());
    folders.push_back((fs::path(home) / "Desktop").string());
  }
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA", "APPDATA"}) {
    const std::string value = platform_getenv_utf8(variable);
    if (!value.empty()) folders.push_back(value);
  }
  return folders;
}

}  // namespace

std::string default_archive_installer_migration_current_config_dir() {
  const PlatformPathResult dir = platform_user_config_dir("ZUVRA");
  return dir.ok ? dir.path : std::string();
}

std::string default_archive_installer_migration_legacy_config_dir() {
  const PlatformPathResult dir = platform_user_config_dir("KELMORIN");
  return dir.ok ? dir.path : std::string();
}

std::string archive_installer_migration_state_dir(const std::string& config_dir) { return join(config_dir, kStateFolder); }

std::string archive_installer_migration_pending_manifest_path(const std::string& config_dir) {
  return join(archive_installer_migration_state_dir(config_dir), kPendingManifest);
}

std::string archive_installer_migration_complete_marker_path(const std::string& config_dir) {
  return join(archive_installer_migration_state_dir(config_dir), kCompleteMarker);
}

std::string archive_installer_old_folder_cleanup_decision_path(const std::string& config_dir) {
  return join(archive_installer_migration_state_dir(config_dir), kDecisionFile);
}

bool load_archive_installer_migration_request_from_manifest(const std::string& manifest_path,
                                                            ArchiveInstallerMigrationRequest& request,
                                                            std::string* error) {
  request = {};
  const auto fail = [&](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  if (manifest_path.empty()) return fail("migration manifest path is empty");
  json document;
  std::string read_error;
  bool not_found = false;
  if (!parse_json_file_bounded(manifest_path, kDocumentCap, document, &read_error, &not_found)) {
    return fail(not_found ? "migration manifest does not exist" : read_error);
  }
  if (!document.is_object()) return fail("migration manifest must be a JSON object");
  request.manifest_path = manifest_path;
  request.source_archive_root = json_string_or_empty(document, "source_archive_root");
  request.source_version = json_string_or_empty(document, "source_version");
  if (request.source_version.empty()) request.source_version = json_string_or_empty(document, "version");
  request.source_build_id = json_string_or_empty(document, "source_build_id");
  if (request.source_build_id.empty()) request.source_build_id = json_string_or_empty(document, "build_id");
  request.old_executable_name = json_string_or_empty(document, "old_executable_name");
  request.migration_id = json_string_or_empty(document, "migration_id");
  request.user_context_marker = json_string_or_empty(document, "user_context_marker");
  return true;
}

ArchiveInstallerMigrationResult perform_archive_installer_first_run_migration(
    const ArchiveInstallerMigrationRequest& request) {
  ArchiveInstallerMigrationResult result;
  result.requested = !request.migration_id.empty() || !request.manifest_path.empty() ||
                     !request.source_archive_root.empty() || !request.source_version.empty() ||
                     !request.source_build_id.empty() || !request.old_executable_name.empty() ||
                     !request.user_context_marker.empty();
  result.migration_id = request.migration_id;
  if (!result.requested) return result;
  result.attempted = true;
  const std::string current =
      request.current_config_dir.empty() ? default_archive_installer_migration_current_config_dir()
                                         : request.current_config_dir;
  const std::string legacy =
      request.legacy_config_dir.empty() ? default_archive_installer_migration_legacy_config_dir()
                                        : request.legacy_config_dir;
  result.current_config_dir = current;
  result.source_archive_root = request.source_archive_root;
  result.state_dir = archive_installer_migration_state_dir(current);
  result.pending_manifest_path = archive_installer_migration_pending_manifest_path(current);
  result.complete_marker_path = archive_installer_migration_complete_marker_path(current);
  if (current.empty()) {
    result.ok = false;
    result.error = "current user config directory is empty";
    return result;
  }
  std::error_code ec;
  fs::create_directories(result.state_dir, ec);
  if (ec) {
    result.ok = false;
    result.error = "cannot create migration state directory: " + ec.message();
    return result;
  }
  if (fs::is_regular_file(result.complete_marker_path, ec)) {
    result.already_complete = true;
    return result;
  }
  if (!request.manifest_path.empty()) {
    copy_if_missing(result, kPendingManifest, request.manifest_path, result.pending_manifest_path);
  }
  copy_known_files_if_missing(result, legacy, current);
  copy_known_dirs_if_missing(result, legacy, current);
  if (!request.source_archive_root.empty()) {
    copy_known_files_if_missing(result, request.source_archive_root, current);
    copy_known_dirs_if_missing(result, request.source_archive_root, current);
  }
  if (result.failed_count > 0) return result;
  const json marker = {{"schema", "zuvra.archive_installer_migration_complete.v1"},
                       {"status", "complete"},
                       {"migration_id", request.migration_id},
                       {"source_archive_root", request.source_archive_root},
                       {"source_version", request.source_version},
                       {"source_build_id", request.source_build_id},
                       {"old_executable_name", request.old_executable_name},
                       {"completed_at_unix_seconds", unix_seconds_now()},
                       {"old_folder_cleanup_decision", "pending"},
                       {"copied_count", result.copied_count},
                       {"skipped_existing_count", result.skipped_existing_count},
                       {"failed_count", result.failed_count},
                       {"current_config_dir", current}};
  std::string write_error;
  if (write_json_file_atomic(result.complete_marker_path, marker, 2, &write_error)) {
    result.marker_written = true;
  } else {
    result.ok = false;
    result.error = "cannot write migration complete marker: " + write_error;
  }
  return result;
}

ArchiveInstallerMigrationResult perform_archive_installer_first_run_migration_from_manifest_path(
    const std::string& manifest_path) {
  ArchiveInstallerMigrationRequest request;
  std::string error;
  if (load_archive_installer_migration_request_from_manifest(manifest_path, request, &error)) {
    return perform_archive_installer_first_run_migration(request);
  }
  ArchiveInstallerMigrationResult result;
  result.attempted = !manifest_path.empty();
  result.ok = manifest_path.empty();
  result.error = error;
  return result;
}

ArchiveInstallerMigrationResult perform_pending_archive_installer_first_run_migration() {
  const std::string current = default_archive_installer_migration_current_config_dir();
  const std::string pending = archive_installer_migration_pending_manifest_path(current);
  if (!pending.empty() && entry_exists(pending)) {
    return perform_archive_installer_first_run_migration_from_manifest_path(pending);
  }
  ArchiveInstallerMigrationResult result;
  result.pending_manifest_path = pending;
  result.complete_marker_path = archive_installer_migration_complete_marker_path(current);
  return result;
}

std::string load_archive_installer_old_folder_cleanup_decision(const std::string& config_dir) {
  const std::string path = archive_installer_old_folder_cleanup_decision_path(config_dir);
  if (path.empty()) return {};
  json document;
  if (!parse_json_file_bounded(path, kDocumentCap, document, nullptr, nullptr) || !document.is_object()) return {};
  return json_string_or_empty(document, "decision");
}

bool write_archive_installer_old_folder_cleanup_decision(const std::string& config_dir,
                                                         const std::string& source_archive_root,
                                                         const std::string& decision, std::string* error) {
  if (error != nullptr) error->clear();
  if (config_dir.empty() || decision.empty()) {
    if (error != nullptr) *error = "cleanup decision target or decision is empty";
    return false;
  }
  const json document = {{"schema", "zuvra.archive_installer_old_folder_cleanup_decision.v1"},
                         {"decision", decision},
                         {"source_archive_root", source_archive_root},
                         {"recorded_at_unix_seconds", unix_seconds_now()}};
  return write_json_file_atomic(archive_installer_old_folder_cleanup_decision_path(config_dir), document, 2, error);
}

bool is_safe_archive_root_for_cleanup(const std::string& archive_root, const std::string& protected_a,
                                      const std::string& protected_b) {
  const fs::path root = absolute_normal_or_empty(archive_root);
  if (root.empty()) return false;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return false;
  if (!two_levels_below_a_root(root)) return false;
  if (same_path_normal(root, protected_a) || same_path_normal(root, protected_b)) return false;
  for (const std::string& personal : personal_folders()) {
    if (same_path_normal(root, personal)) return false;
  }
  if (inside_source_tree(root)) return false;
  for (const char* marker : kArchiveMarkers) {
    if (entry_exists(root / marker)) return true;
  }
  return false;
}

}  // namespace dtf
