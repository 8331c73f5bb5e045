// Stands in until file previews load: nothing is queued, nothing finishes.
#include "runtime/preview/file_preview_queue.h"

namespace dtf::gui::runtime {

void schedule_runtime_file_preview_load(ProductQtRuntimeService&, const dtf::qtui::PreparationRow&, bool) {}

bool poll_runtime_file_previews(ProductQtRuntimeService&) { return false; }

bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService&, const std::string&) { return false; }

bool runtime_file_preview_work_active(const ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
