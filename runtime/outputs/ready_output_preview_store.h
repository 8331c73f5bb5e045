#pragma once

// The preview store beside each ready output: "preview_sheets.json" and the
// PNG files it refers to (sheet rasters, item thumbnails, background-hint
// overlays), written in the background (through the preview state's store
// session, one write at a time per output) so that the Ready list shows the
// same preview after a restart. Each file is put in place whole: a reader
// never sees a half-written store.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"
#include "runtime/outputs/queue_row_state.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The output's item folder: the store root (the catalogue folder when
// empty) joined with the output's store name; with a store root it must lie
// in the working folder's ready-output area. Empty when there is none.
std::filesystem::path runtime_ready_rip_output_item_dir(const std::string& output_id,
                                                        const std::filesystem::path& store_root, bool allow_missing);

// "sheet_<S>_item_<I>_<suffix>.png", both numbers from 1.
std::string runtime_preview_store_filename(std::size_t sheet_index, std::size_t item_index, const std::string& suffix);

// Writes the store now (on the calling thread); false when nothing could
// be written. Writes of one output are serialised across threads.
bool materialize_runtime_rip_output_preview_store(const std::string& output_id, const std::string& store_root,
                                                  const std::vector<dtf::qtui::PreviewSheet>& sheets);

// Starts the store write of a registered output (nothing without sheets).
void schedule_runtime_rip_output_preview_store_materialize(ProductQtRuntimeService& service,
                                                           const std::string& output_id,
                                                           const RuntimeRipOutputRecord& record);
// Store writes are running or waiting (finished ones are released first).
bool runtime_rip_output_preview_store_writes_pending(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
