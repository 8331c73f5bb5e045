// Stands in until hot-folder source removals can be deferred: none ever is.
// Cache files of removed rows that a RIP job held are let go here, and
// removing a single cache file needs to know who owns it: until then the
// file stays.
#include "runtime/workspace/deferred_source_removals.h"

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {

void apply_deferred_runtime_source_removals(ProductQtRuntimeService& service) {
  release_rip_deferred_row_caches(service);
}

void remove_runtime_disk_cache_path_if_unowned(ProductQtRuntimeService&, const std::string&, const std::string&) {}

std::set<std::string> active_runtime_rip_source_ids(const ProductQtRuntimeService& service) {
  return service.rip.coordinator.source_ids(false);
}

}  // namespace dtf::gui::runtime
