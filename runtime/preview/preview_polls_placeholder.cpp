// Stands in until AI-upscale previews are built on workers: none ever runs.
#include "runtime/preview/preview_polls.h"

namespace dtf::gui::runtime {

void poll_runtime_ai_upscale_previews(ProductQtRuntimeService&) {}


}  // namespace dtf::gui::runtime
