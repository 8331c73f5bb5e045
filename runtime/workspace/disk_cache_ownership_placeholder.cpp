// Stands in until cache ownership is kept: nothing is recorded, and paths
// are shown as given.
#include "runtime/workspace/disk_cache_ownership.h"

namespace dtf::gui::runtime {

std::string runtime_display_path(const std::string& path) { return path; }

void remember_runtime_disk_cache_path(ProductQtRuntimeService&, const std::string&, const std::string&) {}

}  // namespace dtf::gui::runtime
