// Stands in until the managed import cache is pruned: no prune is queued or
// runs, and queueing one says it was not.
#include "runtime/workspace/import_cache_cleanup.h"

namespace dtf::gui::runtime {

void poll_runtime_managed_cache_cleanup(ProductQtRuntimeService&) {}

bool queue_runtime_managed_cache_cleanup(ProductQtRuntimeService&, const std::set<std::string>&, const std::string&) {
  return false;
}

bool runtime_managed_cache_cleanup_active(const ProductQtRuntimeService&) { return false; }

void shutdown_runtime_managed_cache_cleanup(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
