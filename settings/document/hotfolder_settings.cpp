#include "settings/document/hotfolder_settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "platform/files/json_file.h"
#include "settings/pair/settings_pair_access.h"

namespace dtf {

bool save_hotfolder_settings_to_file(const std::string& path, const HotFolderSettings& s) {
  const auto fail = [&path](const std::string& reason) {
    Logger::instance().log(LogLevel::ERROR, "HotFolderSettings: save failed for '", path, "': ", reason);
    return false;
  };
  try {
    NestingSettingsPairAccess access(path, true);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
      std::error_code ignored;  // the write reports a folder that is still missing
      std::filesystem::create_directories(parent, ignored);
    }
    const nlohmann::json document = {
        {"enabled", s.enabled},
        {"folder_path", s.folder_path},
        {"incoming_file_mode", s.incoming_file_mode == HotFolderIncomingFileMode::auto_rip ? "auto_rip" : "add_to_rip"},
        {"archive_import_mode",
         s.archive_import_mode == HotFolderImportMode::import_to_list ? "import_to_list" : "import_to_new_nest"},
        {"folder_import_mode",
         s.folder_import_mode == HotFolderImportMode::import_to_list ? "import_to_list" : "import_to_new_nest"},
        {"pdf_auto_nest_pages", s.pdf_auto_nest_pages},
        {"archive_auto_rip", s.archive_auto_rip},
        {"success_source_handling", s.success_source_handling == HotFolderSuccessSourceHandling::delete_source
                                        ? "delete_source"
                                        : "keep_and_mark_processed"},
        {"scan_interval_seconds", std::max(s.scan_interval_seconds, 1)},
        {"settle_seconds", std::max(s.settle_seconds, 0)},
        {"ready_checks_enabled", s.ready_checks_enabled},
        {"max_files_per_scan", std::max(s.max_files_per_scan, 1)},
        {"max_ready_per_scan", std::max(s.max_ready_per_scan, 1)},
        {"max_pending_auto_rip_intents", std::max(s.max_pending_auto_rip_intents, 1)},
        {"stale_intent_ttl_seconds", std::max(s.stale_intent_ttl_seconds, 0)},
    };
    std::string error;
    if (!write_json_file_atomic(path, document, 2, &error)) return fail(error);
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("unknown error");
  }
}

}  // namespace dtf
