// Stands in until previews are built on workers: none ever runs, and no
// sheets are presented.
#include "runtime/preview/preview_polls.h"

namespace dtf::gui::runtime {

void poll_runtime_ai_upscale_previews(ProductQtRuntimeService&) {}

void refresh_runtime_preview_after_file_previews(ProductQtRuntimeService&, bool, bool) {}

void poll_runtime_detail_previews(ProductQtRuntimeService&) {}

void poll_runtime_processed_previews(ProductQtRuntimeService&) {}

void poll_runtime_nesting_preview(ProductQtRuntimeService&) {}

bool publish_runtime_preview_to_snapshot(ProductQtRuntimeService&, dtf::qtui::MainWindowSnapshot&) { return false; }

bool runtime_preview_work_active(const ProductQtRuntimeService&) { return false; }

void shutdown_runtime_previews(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
