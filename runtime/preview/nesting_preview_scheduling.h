#pragma once

// Which row the preview shows, which rows are shown as a laid-out nesting
// preview built in the background, and when such a build starts: it waits
// for the children's metadata, starts once per change, and a newer change
// cancels the running build. Every decision raises the generation; only a
// build of the current generation for the row still shown is applied, so
// stale builds are dropped and the latest request wins. GUI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/contract/preparation_row.h"
#include "runtime/preview/nesting_preview_tasks.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct ProductGuiNestingPreviewPendingRebuild {
  std::uint64_t generation = 0;
  std::string row_id;
  std::string caption;
  bool with_thumbnails = true;
  std::uint64_t max_sheets = 8;
  std::chrono::steady_clock::time_point requested_at{};
  std::chrono::steady_clock::time_point due_at{};
};

class ProductGuiNestingPreviewPendingRebuildSession {
 public:
  bool pending() const { return record_.has_value(); }
  const ProductGuiNestingPreviewPendingRebuild* record() const { return record_ ? &*record_ : nullptr; }
  void replace(ProductGuiNestingPreviewPendingRebuild record) { record_ = std::move(record); }
  // Throws std::logic_error when nothing is pending.
  void postpone_until(std::chrono::steady_clock::time_point due);
  ProductGuiNestingPreviewPendingRebuild take_pending();
  void clear() { record_.reset(); }

 private:
  std::optional<ProductGuiNestingPreviewPendingRebuild> record_;
};

// Lays out the sheets of a request; runs on the nesting-preview thread.
using RuntimeNestingPreviewBuilder =
    std::function<dtf::gui::QtNestingPreviewBuildResult(ProductGuiNestingPreviewBuildRequest)>;

struct NestingPreviewSchedulingState {
  std::uint64_t generation = 0;
  bool requested = false;
  std::string row_id;
  std::string deferred_row_id;
  bool recalculating = false;
  std::string recalculating_row_id;
  ProductGuiNestingPreviewPendingRebuildSession pending;
  RuntimeNestingPreviewBuilder builder;  // empty: the built-in sheet layout
  ProductGuiNestingPreviewTaskSession tasks;  // last: its destruction waits for a running build
};

const dtf::qtui::PreparationRow* selected_preview_preparation_row(const ProductQtRuntimeService& service);
// Nests, and files of two or more copies that are not in single-copy edit.
bool row_uses_async_nesting_preview(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row);
void enqueue_selected_async_preview_thumbnail_prefetches(ProductQtRuntimeService& service,
                                                         const dtf::qtui::PreparationRow& row);
// Metadata still loading for the row (a nest: for any of its files);
// pending thumbnails do not hold a nesting preview back.
bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService& service,
                                               const dtf::qtui::PreparationRow& row);
void defer_nesting_preview_rebuild_until_file_previews_complete(ProductQtRuntimeService& service,
                                                                const dtf::qtui::PreparationRow& row);
void schedule_nesting_preview_rebuild(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row);
// A row that does not use the nesting preview was selected: whatever was
// scheduled or running for another row is outdated.
void abandon_nesting_preview(ProductQtRuntimeService& service);
// Starts the pending rebuild once it is due and nothing runs.
void start_pending_nesting_preview_rebuild_if_ready(ProductQtRuntimeService& service);
void start_nesting_preview_task(ProductQtRuntimeService& service, ProductGuiNestingPreviewTaskRequest request);
// The request for a nest (its files) or a multi-copy file (itself).
ProductGuiNestingPreviewBuildRequest make_nesting_preview_build_request_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, bool with_thumbnails,
    std::uint64_t max_sheets);

// A source whose White or extra channels effects cannot keep loses them.
void clear_runtime_preview_effects_for_row(ProductQtRuntimeService& service, const std::string& row_id);
bool runtime_processed_effect_preview_loading_for_row(const ProductQtRuntimeService& service,
                                                      const std::string& row_id);
// Keeps the last single-file frame on screen while a processed preview loads.
bool append_displayed_single_file_preview_for_pending_row(ProductQtRuntimeService& service, const std::string& row_id);
dtf::qtui::PreviewImage base_processed_detail_preview_for_row(ProductQtRuntimeService& service,
                                                              const dtf::qtui::PreparationRow& row,
                                                              const RuntimeFilePreviewMeta* meta,
                                                              const dtf::qtui::PreviewImage& detail);

}  // namespace dtf::gui::runtime
