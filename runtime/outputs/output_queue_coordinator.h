#pragma once

// The ready outputs: their rows in display order and the record behind each,
// keyed by the row id.

#include <map>
#include <string>
#include <vector>

#include "runtime/outputs/queue_row_state.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

class ProductGuiOutputQueueCoordinator {
 public:
  std::vector<ProductGuiQueueRowState> rows;
  std::map<std::string, RuntimeRipOutputRecord> records;

  // Stores the record under the row's id (replacing one with that id) and
  // appends the row.
  void append_output(ProductGuiQueueRowState row, RuntimeRipOutputRecord record);
  // Removes every ready-output row and record, so that no half-restored
  // output survives a failed restore.
  void reset_ready_outputs();
  // The ids that name a ready output, in order and each once; an output
  // whose group (a row of `group_kind`) is named too is left out.
  std::vector<std::string> normalized_ids(const std::vector<std::string>& ids, const std::string& group_kind) const;
};

// Checks grouped outputs against their sheets, checksums and manifests and
// repairs rows and records; true when it changed anything.
bool repair_runtime_rip_output_group_children(ProductQtRuntimeService& service);
// Recomputes which outputs can be sent or saved for the output target;
// writes the catalogue only with `save`.
void sync_runtime_ready_output_actions_for_output_mode(ProductQtRuntimeService& service, bool save);

}  // namespace dtf::gui::runtime
