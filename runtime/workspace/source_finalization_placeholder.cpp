// Stands in until hot-folder sources are finalized: none is ever queued.
#include "runtime/workspace/source_finalization.h"

namespace dtf::gui::runtime {

void poll_runtime_source_finalization(ProductQtRuntimeService&) {}

bool runtime_source_finalization_active(const ProductQtRuntimeService&) { return false; }

void shutdown_runtime_source_finalization(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
