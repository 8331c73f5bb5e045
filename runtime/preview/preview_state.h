#pragma once

// The service's preview members: the preview coordinator, the nesting,
// detail and processed preview sessions and stores, the AI-upscale preview
// tasks.

#include "runtime/preview/preview_coordinator.h"

namespace dtf::gui::runtime {

struct PreviewState {
  ProductGuiPreviewCoordinator coordinator;
};

}  // namespace dtf::gui::runtime
