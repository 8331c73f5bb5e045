#pragma once

// Pruning the managed ZIP import cache when the workspace no longer needs
// an archive's files, and delivering the prune results.

#include <set>
#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll (and import pump): delivers finished prunes, starts an
// import that waited for them, dispatches the next prune.
void poll_runtime_managed_cache_cleanup(ProductQtRuntimeService& service);
// Queues a prune of those archives unless an equal one is pending; true when queued.
bool queue_runtime_managed_cache_cleanup(ProductQtRuntimeService& service, const std::set<std::string>& fingerprints,
                                         const std::string& reason);
// The prune session has work pending or running.
bool runtime_managed_cache_cleanup_active(const ProductQtRuntimeService& service);
// Teardown: shuts the prune session down and delivers its remaining results.
void shutdown_runtime_managed_cache_cleanup(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
