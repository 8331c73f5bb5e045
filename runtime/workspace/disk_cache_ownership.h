#pragma once

// Which rows own which disk-cache files (AI upscales, processed sources),
// so that a file goes only when no row needs it; and the display form of
// source paths used in log lines and when rows are compared with files.

#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Row id -> the cache files the row owns. A file may be owned by several
// rows; it becomes ownerless only when the last of them is released.
class ProductGuiRuntimeDiskCacheOwnershipStore {
 public:
  void remember(const std::string& row_id, const std::string& path);
  // Forgets the rows; returns the files no remaining row owns.
  std::set<std::string> release_rows(const std::set<std::string>& row_ids);
  // Files move with their rows when rows change id.
  void remap_rows(const std::unordered_map<std::string, std::string>& old_to_new);
  // True when any row lists the path.
  bool owned(const std::string& path) const;
  const std::map<std::string, std::set<std::string>>& rows() const { return paths_by_row_; }

 private:
  std::map<std::string, std::set<std::string>> paths_by_row_;
};

// Absolute and lexically normalised, for messages, log lines and comparing
// rows with files; the input with '\' turned into '/' when that fails.
std::string runtime_display_path(const std::string& path);

// A ".png" file inside the processed-preview or the AI-upscale cache area
// of the session's verified working folder: the only files the runtime's
// cache clean-up may delete.
bool runtime_supported_disk_cache_path(const std::string& path);

// Deletes one cache file after the safety check: true when it is gone (also
// when it never existed); false with the reason otherwise. Its folder goes
// too once it is empty. Never throws.
bool remove_runtime_disk_cache_file(const std::string& path, std::string& error);

// Records that the row owns the cache file; empty ids, empty paths and
// paths outside the cache areas are ignored.
void remember_runtime_disk_cache_path(ProductQtRuntimeService& service, const std::string& row_id,
                                      const std::string& path);

}  // namespace dtf::gui::runtime
