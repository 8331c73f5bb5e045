#pragma once

// What the snapshot's background polls collect from the preview workers:
// AI-upscale previews, the nesting preview after file previews, detail and
// processed previews, Auto Crop analyses and authoritative processed
// sources, and the nesting preview itself; with the preview state's part of
// teardown and of the activity flag.

#include "runtime/contract/main_window_snapshot.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Finished AI-upscale preview tasks.
void poll_runtime_ai_upscale_previews(ProductQtRuntimeService& service);
// After the file previews were applied: reschedules the nesting preview of
// the selected row (or rebuilds the preview from the selection).
void refresh_runtime_preview_after_file_previews(ProductQtRuntimeService& service, bool nest_counts_refreshed,
                                                 bool completion_handled);
// Finished detail previews.
void poll_runtime_detail_previews(ProductQtRuntimeService& service);
// Finished processed-effect previews, Auto Crop analyses and authoritative
// processed sources; then the Auto Crop queue is pumped.
void poll_runtime_processed_previews(ProductQtRuntimeService& service);
// The nesting preview task, then a postponed rebuild when it is ready.
void poll_runtime_nesting_preview(ProductQtRuntimeService& service);
// Copies the presented sheets and caption into the snapshot; false (the
// snapshot untouched) when there are none.
bool publish_runtime_preview_to_snapshot(ProductQtRuntimeService& service, dtf::qtui::MainWindowSnapshot& snapshot);
// Preview work is queued or running (snapshot activity flag).
bool runtime_preview_work_active(const ProductQtRuntimeService& service);
// Teardown: AI-upscale tasks cancelled, preview stores emptied.
void shutdown_runtime_previews(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
