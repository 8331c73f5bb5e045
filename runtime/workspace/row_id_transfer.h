#pragma once

// Per-row runtime state follows rows whose ids change (a move into a nest):
// previews, tasks, caches, effects and overrides keyed by the old id are
// re-keyed to the new one.

#include <vector>

#include "runtime/workspace/nest_moves.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void transfer_runtime_row_state_ids(ProductQtRuntimeService& service,
                                    const std::vector<dtf::qtui::PreparationNestMoveIdChange>& changes);

}  // namespace dtf::gui::runtime
