#pragma once

// The runtime's hot-folder glue: the history, which rows came from which
// hot-folder source, whether a handed-over file is already loaded, and the
// automatic RIP of what the hot folder imported. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/hotfolder_source.h"
#include "core/foundation/source_identity.h"
#include "hotfolder/app_state/hotfolder_app_runtime_state.h"
#include "hotfolder/app_state/hotfolder_records.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Into the session's history; a message also reaches the event bus, the
// log and the status line.
void append_runtime_hotfolder_history_event(ProductQtRuntimeService& service, dtf::HotFolderEvent event);

// Records the ready file's identity on those rows.
void apply_hotfolder_source_identity_to_rows(ProductQtRuntimeService& service, const std::vector<std::string>& row_ids,
                                             const dtf::HotFolderReadyFile& ready);

// One preparation row as the ownership test sees it.
struct ProductGuiHotFolderOwnershipRecord {
  std::string row_id;
  std::string kind;
  std::string file_path;            // the thumbnail path, or the subtitle
  SourceIdentitySnapshot identity;  // recorded with the row; not source-backed when none
};

struct ProductGuiHotFolderOwnership {
  bool already_loaded = false;
  std::vector<std::string> row_ids;  // the rows that hold the file
};

std::vector<ProductGuiHotFolderOwnershipRecord> runtime_hotfolder_ownership_records(
    const ProductQtRuntimeService& service);
// Loaded when a row holds the same source: the same identity, or, for a row
// without a recorded identity, the same path.
ProductGuiHotFolderOwnership evaluate_product_gui_hotfolder_source_ownership(
    const std::vector<ProductGuiHotFolderOwnershipRecord>& records, const dtf::HotFolderReadyFile& ready);

// The file and nest-file rows whose recorded source is the one that
// vanished (by path, or an archive by its fingerprint), in ascending order.
std::vector<std::string> collect_file_ids_for_disappeared_source(const ProductQtRuntimeService& service,
                                                                 const dtf::HotFolderMissingSource& missing);

// A preparation row with the intent's id and the kind it targets exists.
bool hotfolder_intent_target_exists(const ProductQtRuntimeService& service,
                                    const dtf::gui::HotFolderAutoRipIntent& intent);

// Queues one intent unless its id is empty, an equal one is queued or the
// backlog is full (each refusal counted); true when queued.
bool enqueue_runtime_hotfolder_auto_rip_intent(ProductQtRuntimeService& service,
                                               dtf::gui::HotFolderAutoRipIntent intent, const std::string& label);

// After a hot-folder import was applied in full: with automatic RIP on,
// one intent per new file row and per new nest (a nest's new files count
// once, for their nest), then the pending intents are dispatched.
void queue_runtime_hotfolder_auto_rip_intents(ProductQtRuntimeService& service,
                                              const std::vector<std::string>& added_row_ids);

// Sends the pending intents whose rows still exist to the RIP together
// while the runtime is idle; retires them when the send went through (or
// the operator declined the optional-processing choice).
void dispatch_runtime_hotfolder_pending_auto_rip_jobs(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
