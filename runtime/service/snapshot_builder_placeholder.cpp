// Stands in until snapshots are built from the service's state: an empty
// window, no background work.
#include "runtime/service/snapshot_builder.h"

namespace dtf::gui::runtime {

dtf::qtui::MainWindowSnapshot make_runtime_snapshot(ProductQtRuntimeService&) { return {}; }

bool runtime_background_work_active_for_snapshot(const ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
