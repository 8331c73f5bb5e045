#pragma once

// The service's workspace members: the preparation rows and, per row id,
// what the workspace keeps about each row: overrides, preview-effect
// switches and settings, AI-upscale state, processed crops, probed
// metadata, and the queue that loads metadata and thumbnails. GUI thread
// only; the file-preview workers see copies.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/concurrency/thread_pool.h"
#include "runtime/contract/preparation_row.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/row_ai_crop_state.h"
#include "runtime/workspace/session_effect_state.h"
#include "runtime/workspace/size_overrides.h"

namespace dtf::gui::runtime {

struct WorkspaceState {
  std::vector<dtf::qtui::PreparationRow> rows;  // in list order
  // The next file or nest id ("file:<n>", "nest:<n>"); saved as "next_id".
  std::uint64_t next_id = 1;
  // Raised whenever texts the window shows were re-rendered.
  std::uint64_t revision = 0;
  // A working-folder change was saved in this run: until restart the
  // custom output folder is not taken over from new settings.
  bool working_folder_change_saved = false;

  // Removed rows whose RIP job was still queued or running: their cache
  // files stay (owned) until the job ends.
  std::set<std::string> rip_held_removed_rows;

  ProductGuiPreparationOverrideStore overrides;
  ProductGuiPreviewEffectActivationStore effect_activation;
  std::map<std::string, ProductGuiSessionEffectState> effect_states;
  std::map<std::string, RuntimeAiUpscaleState> ai_states;
  ProductGuiProcessedEffectCropStore<ProductGuiSessionCrop> crops;
  ProductGuiProcessedEffectCropPendingQueueSession crop_queue;

  ProductGuiFilePreviewStore file_previews;
  RuntimeFilePreviewTaskSession file_preview_tasks;
  std::unordered_set<std::string> file_preview_priority_ids;
  // Declared last so it goes first: its destruction waits for running
  // file-preview tasks before anything they report to is gone.
  std::unique_ptr<dtf::ThreadPool> file_preview_pool;
};

}  // namespace dtf::gui::runtime
