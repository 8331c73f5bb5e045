#pragma once

// The service's preview members: the preview coordinator, the nesting,
// detail and processed preview sessions and stores, the AI-upscale preview
// tasks.

#include <map>
#include <string>

#include "runtime/preview/ai_upscale_preview_tasks.h"
#include "runtime/preview/detail_preview_tasks.h"
#include "runtime/preview/nesting_preview_scheduling.h"
#include "runtime/preview/preview_coordinator.h"
#include "runtime/preview/processed_artifact_store.h"
#include "runtime/preview/rip_output_preview_store_session.h"

namespace dtf::gui::runtime {

struct PreviewState {
  ProductGuiPreviewCoordinator coordinator;
  ProductGuiProcessedArtifactStore processed;
  std::map<std::string, dtf::qtui::PreviewImage> detail_cache;  // by detail key
  // The last sheet shown for a single file, by row id.
  std::map<std::string, dtf::qtui::PreviewSheet> displayed_single_file_frames;
  // The file row whose complete single-file preview is on screen; empty
  // when none.
  std::string displayed_single_file_row_id;
  NestingPreviewSchedulingState nesting;
  // Declared after the stores so they go first: their destruction waits
  // for running decodes.
  ProductGuiDetailPreviewTaskSession detail_tasks;
  ProductGuiProcessedDetailPreviewTaskSession<RuntimeProcessedPreviewCompletion> processed_tasks;
  ProductGuiRipOutputPreviewStoreSession rip_output_stores;
  RuntimeAiUpscalePreviewTaskSession ai_tasks;
};

}  // namespace dtf::gui::runtime
