#include "runtime/zip_cache/cache_location.h"

#include <cctype>
#include <filesystem>

#include "platform/files/working_folder.h"
#include "settings/document/rip_settings.h"

namespace dtf {

std::string managed_import_cache_root() {
  const std::string working_folder = session_working_folder();
  if (!working_folder.empty()) {
    return prepare_working_folder_area(working_folder, WorkingFolderArea::ManagedImports, nullptr);
  }
  try {
    // hotfolder_settings.json sits beside settings.json in the
    // configuration home.
    const std::filesystem::path root =
        std::filesystem::path(RipSettings::settings_path()).parent_path() / "managed_imports";
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    return root.string();
  } catch (...) {
    return {};
  }
}

std::string managed_import_cache_dir_name_for_fingerprint(const std::string& fingerprint) {
  std::string name = fingerprint;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  if (name.empty()) name = "archive";
  return "zip_" + name;
}

}  // namespace dtf
