#pragma once

// Per-row runtime state follows rows whose ids change (a move into a nest):
// previews, tasks, caches, effects and overrides keyed by the old id are
// re-keyed to the new one.

#include <string>
#include <vector>

#include "runtime/workspace/nest_moves.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Empty, half-empty and unchanged pairs are skipped; a later change of the
// same old id wins. Without a real change nothing at all is touched.
void transfer_runtime_row_state_ids(ProductQtRuntimeService& service,
                                    const std::vector<dtf::qtui::PreparationNestMoveIdChange>& changes);
void transfer_runtime_row_state_id(ProductQtRuntimeService& service, const std::string& old_id,
                                   const std::string& new_id);

}  // namespace dtf::gui::runtime
