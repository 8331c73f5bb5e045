#include "runtime/preview/processed_preview_disk_cache.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/working_folder.h"
#include "platform/paths/platform_paths.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

constexpr WorkingFolderArea kArea = WorkingFolderArea::ProcessedPreviewCache;

fs::path fallback_root(bool create) {
  try {
    const PlatformPathResult cache = platform_user_cache_dir(RipSettings::app_config_dir_name());
    fs::path base;
    if (cache.ok && !cache.path.empty()) {
      base = fs::u8path(cache.path);
    } else {
      base = fs::u8path(RipSettings::settings_path()).parent_path();
    }
    // A relative root would resolve against whatever the current folder
    // is, and the trim would delete PNG files there.
    if (base.empty() || !base.is_absolute()) return {};
    fs::path root = base / "processed_preview_cache" / "runtime";
    if (create) {
      std::error_code ignored;
      fs::create_directories(root, ignored);
    }
    return root;
  } catch (const std::exception&) {
    return {};
  }
}

struct CachedFile {
  fs::path path;
  fs::file_time_type modified;
};

// Collects the PNG files below `root`; stops quietly at the first error.
std::vector<CachedFile> collect_png_files(const fs::path& root, bool inside_working_folder) {
  std::vector<CachedFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    const fs::directory_entry& entry = *it;
    std::error_code type_error;
    const fs::file_status status = entry.symlink_status(type_error);
    if (type_error) break;
    const bool is_directory = fs::is_directory(status);
    if (inside_working_folder) {
      const fs::path folder = is_directory ? entry.path() : entry.path().parent_path();
      if (!working_folder_contains_directory(root, kArea, folder, false)) {
        if (is_directory) it.disable_recursion_pending();
        it.increment(ec);
        continue;
      }
    }
    if (fs::is_regular_file(status) && entry.path().extension() == ".png") {
      std::error_code time_error;
      const fs::file_time_type modified = fs::last_write_time(entry.path(), time_error);
      if (time_error) break;
      files.push_back({entry.path(), modified});
    }
    it.increment(ec);
  }
  return files;
}

}  // namespace

fs::path runtime_processed_preview_cache_root_path(bool create) {
  const std::string working_folder = session_working_folder();
  if (working_folder.empty()) return fallback_root(create);
  if (create) return fs::u8path(prepare_working_folder_area(working_folder, kArea, nullptr));
  const fs::path area = working_folder_area_path(working_folder, kArea);
  if (area.empty() || !verified_working_folder_area(area, kArea)) return {};
  return area;
}

void trim_runtime_processed_preview_disk_cache(std::size_t keep) {
  const fs::path root = runtime_processed_preview_cache_root_path(false);
  if (root.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec)) || ec) return;
  std::vector<CachedFile> files = collect_png_files(root, !session_working_folder().empty());
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end(),
            [](const CachedFile& a, const CachedFile& b) { return a.modified < b.modified; });
  const std::size_t surplus = files.size() - keep;
  for (std::size_t i = 0; i < surplus; ++i) {
    std::error_code ignored;
    fs::remove(files[i].path, ignored);
  }
}

}  // namespace dtf::gui::runtime
