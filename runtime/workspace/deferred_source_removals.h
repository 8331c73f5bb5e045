#pragma once

// Source removals that had to wait for a RIP job, and disk-cache files that
// may go once no row owns them.

#include <set>
#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll: applies the removals whose RIP has ended.
void apply_deferred_runtime_source_removals(ProductQtRuntimeService& service);
// Removes a disk-cache file unless a row still owns it; `context` names the
// caller in the log.
void remove_runtime_disk_cache_path_if_unowned(ProductQtRuntimeService& service, const std::string& path,
                                               const std::string& context);
// The rows used by queued or running RIP jobs.
std::set<std::string> active_runtime_rip_source_ids(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
