#pragma once

// Pruning the managed ZIP import cache when the workspace no longer needs
// an archive's files, and delivering the prune results.

#include <set>
#include <string>

#include "runtime/contract/command_types.h"
#include "runtime/zip_cache/cache_prune_session.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll (and import pump): delivers finished prunes, starts an
// import that waited for them, dispatches the next prune.
void poll_runtime_managed_cache_cleanup(ProductQtRuntimeService& service);
// Queues a prune of those archives unless an equal one is pending; true when
// the request reached the prune session (queued, or found already pending,
// which `already_pending` reports).
bool queue_runtime_managed_cache_cleanup(ProductQtRuntimeService& service, const std::set<std::string>& fingerprints,
                                         const std::string& reason, bool announce = false,
                                         bool* already_pending = nullptr);
// The prune session has work pending or running.
bool runtime_managed_cache_cleanup_active(const ProductQtRuntimeService& service);
// Teardown: shuts the prune session down and delivers its remaining results.
void shutdown_runtime_managed_cache_cleanup(ProductQtRuntimeService& service);

// The fingerprints of the ZIP archives that rows other than `excluded`
// still come from; a prune keeps their cache directories.
std::set<std::string> collect_runtime_active_archive_fingerprints(const ProductQtRuntimeService& service,
                                                                  const std::set<std::string>& excluded = {});

struct ManagedCacheCleanupPresentation {
  dtf::qtui::UiErrorModel model;
  bool warning = false;
};
ManagedCacheCleanupPresentation managed_cache_cleanup_presentation(const dtf::ManagedImportCachePruneCompletion& done,
                                                                   UiLanguage language);
// Log line and status text; with `interactive`, a warning is presented at
// once and an announced success is shown in a message box.
void deliver_runtime_managed_cache_cleanup(ProductQtRuntimeService& service,
                                           const dtf::ManagedImportCachePruneCompletion& done, bool interactive);

}  // namespace dtf::gui::runtime
