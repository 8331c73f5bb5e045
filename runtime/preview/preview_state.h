#pragma once

// The service's preview members: the preview coordinator, the nesting,
// detail and processed preview sessions and stores, the AI-upscale preview
// tasks.

#include "runtime/preview/preview_coordinator.h"
#include "runtime/preview/processed_artifact_store.h"

namespace dtf::gui::runtime {

struct PreviewState {
  ProductGuiPreviewCoordinator coordinator;
  ProductGuiProcessedArtifactStore processed;
};

}  // namespace dtf::gui::runtime
