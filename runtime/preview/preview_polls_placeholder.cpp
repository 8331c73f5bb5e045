// Stands in until AI-upscale previews and nesting previews are built on
// workers: none ever runs.
#include "runtime/preview/preview_polls.h"

namespace dtf::gui::runtime {

void poll_runtime_ai_upscale_previews(ProductQtRuntimeService&) {}

void refresh_runtime_preview_after_file_previews(ProductQtRuntimeService&, bool, bool) {}

void poll_runtime_nesting_preview(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
