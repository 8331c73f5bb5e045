#pragma once

#include <cstdint>
#include <string>

namespace dtf {

enum class HotFolderIncomingFileMode : std::int32_t { add_to_rip = 0, auto_rip = 1 };
enum class HotFolderImportMode : std::int32_t { import_to_list = 0, import_to_new_nest = 1 };
enum class HotFolderSuccessSourceHandling : std::int32_t { delete_source = 0, keep_and_mark_processed = 1 };

// The hot folder's configuration, hotfolder_settings.json beside
// settings.json (the two are committed as one pair).
struct HotFolderSettings {
  bool enabled = false;
  std::string folder_path;
  HotFolderIncomingFileMode incoming_file_mode = HotFolderIncomingFileMode::add_to_rip;
  HotFolderImportMode archive_import_mode = HotFolderImportMode::import_to_new_nest;
  HotFolderImportMode folder_import_mode = HotFolderImportMode::import_to_new_nest;
  bool pdf_auto_nest_pages = true;
  bool archive_auto_rip = false;
  HotFolderSuccessSourceHandling success_source_handling = HotFolderSuccessSourceHandling::keep_and_mark_processed;
  std::int32_t scan_interval_seconds = 2;  // at least 1
  std::int32_t settle_seconds = 3;         // at least 0
  bool ready_checks_enabled = true;
  std::int32_t max_files_per_scan = 256;             // at least 1
  std::int32_t max_ready_per_scan = 64;              // at least 1
  std::int32_t max_pending_auto_rip_intents = 1024;  // at least 1
  std::int32_t stale_intent_ttl_seconds = 86400;     // at least 0
};

// Writes all fifteen keys atomically (indent 2) under the settings pair
// access of the path (which, for a staging file of a pair commit, only
// re-locks the pair mutex). A failure logs one ERROR line and returns false.
bool save_hotfolder_settings_to_file(const std::string& path, const HotFolderSettings& settings);

}  // namespace dtf
