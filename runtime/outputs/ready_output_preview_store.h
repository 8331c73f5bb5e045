#pragma once

// The preview store beside each ready output: "preview_sheets.json" and the
// PNG files it refers to (sheet rasters, item thumbnails, background-hint
// overlays), written in the background so that the Ready list shows the
// same preview after a restart. One write at a time per output, each file
// put in place whole: a reader never sees a half-written store, and a later
// write of an output never interleaves with an earlier one.

#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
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

// The background writes of a service: finished ones are dropped whenever a
// new one is scheduled; the rest are waited for on destruction.
class ProductGuiRipOutputPreviewStoreSession {
 public:
  ProductGuiRipOutputPreviewStoreSession() = default;
  ProductGuiRipOutputPreviewStoreSession(const ProductGuiRipOutputPreviewStoreSession&) = delete;
  ProductGuiRipOutputPreviewStoreSession& operator=(const ProductGuiRipOutputPreviewStoreSession&) = delete;
  ~ProductGuiRipOutputPreviewStoreSession() { wait_all(); }

  void schedule(std::function<void()> task);
  bool active();
  void wait_all();

 private:
  std::vector<std::future<void>> running_;
};

// Starts the store write of a registered output (nothing without sheets).
void schedule_runtime_rip_output_preview_store_materialize(ProductQtRuntimeService& service,
                                                           const std::string& output_id,
                                                           const RuntimeRipOutputRecord& record);

}  // namespace dtf::gui::runtime
