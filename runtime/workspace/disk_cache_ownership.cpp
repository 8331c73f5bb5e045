#include "runtime/workspace/disk_cache_ownership.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/foundation/string_util.h"
#include "platform/files/working_folder.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

fs::path cache_key(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  return absolute.lexically_normal();
}

bool inside(const fs::path& file, const fs::path& root) {
  if (root.empty()) return false;
  const fs::path relative = file.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

void ProductGuiRuntimeDiskCacheOwnershipStore::remember(const std::string& row_id, const std::string& path) {
  if (row_id.empty() || path.empty()) return;
  paths_by_row_[row_id].insert(path);
}

std::set<std::string> ProductGuiRuntimeDiskCacheOwnershipStore::release_rows(const std::set<std::string>& row_ids) {
  std::set<std::string> candidates;
  for (const std::string& id : row_ids) {
    const auto it = paths_by_row_.find(id);
    if (it == paths_by_row_.end()) continue;
    candidates.insert(it->second.begin(), it->second.end());
    paths_by_row_.erase(it);
  }
  std::set<std::string> ownerless;
  for (const std::string& path : candidates) {
    if (!owned(path)) ownerless.insert(path);
  }
  return ownerless;
}

void ProductGuiRuntimeDiskCacheOwnershipStore::remap_rows(
    const std::unordered_map<std::string, std::string>& old_to_new) {
  std::map<std::string, std::set<std::string>> moved;
  for (const auto& [old_id, new_id] : old_to_new) {
    const auto it = paths_by_row_.find(old_id);
    if (it == paths_by_row_.end() || old_id == new_id) continue;
    moved[new_id].insert(it->second.begin(), it->second.end());
    paths_by_row_.erase(it);
  }
  for (auto& [id, paths] : moved) paths_by_row_[id].insert(paths.begin(), paths.end());
}

bool ProductGuiRuntimeDiskCacheOwnershipStore::owned(const std::string& path) const {
  return std::any_of(paths_by_row_.begin(), paths_by_row_.end(),
                     [&](const auto& entry) { return entry.second.count(path) != 0; });
}

std::string runtime_display_path(const std::string& path) {
  if (path.empty()) return {};
  try {
    fs::path p(path);
    if (!p.has_root_directory()) {
      std::error_code ec;
      fs::path absolute = fs::absolute(p, ec);
      if (!ec) p = absolute;
    }
    return p.lexically_normal().string();
  } catch (...) {
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return copy;
  }
}

bool runtime_supported_disk_cache_path(const std::string& path) {
  if (path.empty()) return false;
  try {
    const fs::path file = cache_key(path);
    if (lower_ascii(file.extension().string()) != ".png") return false;
    const std::string folder = session_working_folder();
    if (folder.empty()) return false;
    for (const WorkingFolderArea area : {WorkingFolderArea::ProcessedPreviewCache, WorkingFolderArea::AiUpscaleCache}) {
      const fs::path root = working_folder_area_path(folder, area);
      if (!inside(file, root) || !verified_working_folder_area(root, area)) continue;
      // The file's own folder must be reached through plain folders only,
      // so a planted link cannot steer a deletion out of the cache.
      if (working_folder_contains_directory(root, area, file.parent_path(), false)) return true;
    }
  } catch (...) {
  }
  return false;
}

bool remove_runtime_disk_cache_file(const std::string& path, std::string& error) {
  error.clear();
  try {
    if (!runtime_supported_disk_cache_path(path)) {
      error = "Cache path failed safety validation.";
      return false;
    }
    std::error_code status_error;
    const fs::file_status status = fs::status(path, status_error);
    if (status_error || !fs::exists(status)) return true;
    if (!fs::is_regular_file(status)) {
      error = status_error ? status_error.message() : "Cache path is not a file.";
      return false;
    }
    std::error_code remove_error;
    const bool removed = fs::remove(path, remove_error);
    if (remove_error) {
      error = remove_error.message();
      return false;
    }
    if (!removed) {
      error = "Cache file could not be removed.";
      return false;
    }
    std::error_code parent_error;
    fs::remove(fs::path(path).parent_path(), parent_error);  // only succeeds once the folder is empty
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void remember_runtime_disk_cache_path(ProductQtRuntimeService& service, const std::string& row_id,
                                      const std::string& path) {
  if (row_id.empty() || path.empty() || !runtime_supported_disk_cache_path(path)) return;
  service.rip.disk_cache_ownership.remember(row_id, path);
}

}  // namespace dtf::gui::runtime
