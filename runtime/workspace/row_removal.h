#pragma once

// Removing preparation rows: previews cancelled, caches released (later
// while a RIP job still uses them), hot-folder sources finalized, the
// session saved.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Unknown and empty ids are ignored; `reason` goes into log lines. With
// `finalize_sources` the hot-folder sources of removed rows are finalized.
void remove_preparation_rows(ProductQtRuntimeService& service, std::vector<std::string> ids, const std::string& reason,
                             bool finalize_sources);
void remove_preparation_row(ProductQtRuntimeService& service, const std::string& id, const std::string& reason,
                            bool finalize_sources);
// Recomputes the file-count captions of every nest row.
void refresh_nest_row_counts(ProductQtRuntimeService& service);

// Forgets what the workspace keeps for the row id: overrides, metadata,
// effects, crops and AI state.
void forget_runtime_row_records(ProductQtRuntimeService& service, const std::string& id);
// Forgets the rows' disk-cache ownership and deletes the files no remaining
// row owns; returns how many went (a file already gone counts). Failures are
// logged with `context`.
std::size_t release_runtime_row_disk_caches(ProductQtRuntimeService& service, const std::set<std::string>& row_ids,
                                            const std::string& context);
// Snapshot poll: removed rows whose RIP job has ended give up their cache
// files now.
void release_rip_deferred_row_caches(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
