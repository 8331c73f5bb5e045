#pragma once

// The first start of the installed program after an unpacked archive copy:
// the installer leaves a migration manifest naming the old folder, and the
// known settings files and data folders of the former installation and of
// the old folder are copied into the current configuration folder, never
// over anything that exists. A run without failures writes a completion
// marker; a failed run leaves none and is repeated at the next start. The
// operator's decision about the old folder is kept beside the marker, and
// a safety check guards moving that folder away.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

struct ArchiveInstallerMigrationRequest {
  std::string manifest_path;
  std::string source_archive_root;
  std::string source_version;
  std::string source_build_id;
  std::string old_executable_name;
  std::string migration_id;
  std::string user_context_marker;
  std::string current_config_dir;  // empty: the default
  std::string legacy_config_dir;   // empty: the default
};

struct ArchiveInstallerMigrationCopyRecord {
  std::string relative_path;
  std::string source_path;
  std::string target_path;
  std::string status;  // "copied", "skipped_existing", "missing", "failed"
  std::string message;
};

struct ArchiveInstallerMigrationResult {
  bool attempted = false;
  bool ok = true;
  bool already_complete = false;
  bool requested = false;
  bool marker_written = false;
  std::int32_t copied_count = 0;
  std::int32_t skipped_existing_count = 0;
  std::int32_t missing_count = 0;
  std::int32_t failed_count = 0;
  std::string state_dir;
  std::string pending_manifest_path;
  std::string complete_marker_path;
  std::string current_config_dir;
  std::string source_archive_root;
  std::string migration_id;
  std::string error;
  std::vector<ArchiveInstallerMigrationCopyRecord> records;
};

std::string default_archive_installer_migration_current_config_dir();
std::string default_archive_installer_migration_legacy_config_dir();
std::string archive_installer_migration_state_dir(const std::string& config_dir);
std::string archive_installer_migration_pending_manifest_path(const std::string& config_dir);
std::string archive_installer_migration_complete_marker_path(const std::string& config_dir);
std::string archive_installer_old_folder_cleanup_decision_path(const std::string& config_dir);

bool load_archive_installer_migration_request_from_manifest(const std::string& manifest_path,
                                                            ArchiveInstallerMigrationRequest& request,
                                                            std::string* error);
ArchiveInstallerMigrationResult perform_archive_installer_first_run_migration(
    const ArchiveInstallerMigrationRequest& request);
ArchiveInstallerMigrationResult perform_archive_installer_first_run_migration_from_manifest_path(
    const std::string& manifest_path);
// The manifest in the current configuration folder's migration state
// folder, when there is one.
ArchiveInstallerMigrationResult perform_pending_archive_installer_first_run_migration();

// Empty when no decision was recorded.
std::string load_archive_installer_old_folder_cleanup_decision(const std::string& config_dir);
bool write_archive_installer_old_folder_cleanup_decision(const std::string& config_dir,
                                                         const std::string& source_archive_root,
                                                         const std::string& decision, std::string* error);

// True when the old folder may be moved away: an existing folder at least
// two levels below a root, none of the protected or personal folders,
// outside any source tree, and marked as an archive copy.
bool is_safe_archive_root_for_cleanup(const std::string& archive_root, const std::string& protected_a,
                                      const std::string& protected_b);

}  // namespace dtf
