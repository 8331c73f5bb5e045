// Stands in until per-row state is re-keyed when rows change ids: nothing
// moves. A nested file still finds its metadata under the id it had as a
// loose row.
#include "runtime/workspace/row_id_transfer.h"

namespace dtf::gui::runtime {

void transfer_runtime_row_state_ids(ProductQtRuntimeService&,
                                    const std::vector<dtf::qtui::PreparationNestMoveIdChange>&) {}

}  // namespace dtf::gui::runtime
