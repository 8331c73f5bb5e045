// Stands in until queue rows are converted from the runtime's row state: a
// default row.
#include "runtime/contract/main_window_snapshot.h"

namespace dtf::qtui {

QueueRow queue_row_from_runtime_state(const dtf::gui::runtime::ProductGuiQueueRowState&) { return {}; }

}  // namespace dtf::qtui
