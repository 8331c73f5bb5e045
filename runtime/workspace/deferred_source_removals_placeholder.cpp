// Stands in until source removals can be deferred: none ever is, no row owns
// a cache file, and no RIP job uses a row.
#include "runtime/workspace/deferred_source_removals.h"

namespace dtf::gui::runtime {

void apply_deferred_runtime_source_removals(ProductQtRuntimeService&) {}

// Removing needs to know who owns the file; until then the file stays.
void remove_runtime_disk_cache_path_if_unowned(ProductQtRuntimeService&, const std::string&, const std::string&) {}

std::set<std::string> active_runtime_rip_source_ids(const ProductQtRuntimeService&) { return {}; }

}  // namespace dtf::gui::runtime
