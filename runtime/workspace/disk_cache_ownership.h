#pragma once

// Which rows own which disk-cache files (AI upscales, processed sources),
// so that a file goes only when no row needs it; and the display form of
// source paths used when rows are compared with files.

#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Absolute and lexically normalised, for messages, log lines and comparing
// rows with files.
std::string runtime_display_path(const std::string& path);
// Records that the row owns the cache file.
void remember_runtime_disk_cache_path(ProductQtRuntimeService& service, const std::string& row_id,
                                      const std::string& path);

}  // namespace dtf::gui::runtime
