// The snapshot poll's collection of finished detail and processed previews,
// the presented preview, and the preview part of activity and teardown.
#include "runtime/preview/preview_polls.h"

#include <exception>
#include <optional>

#include "runtime/preview/nesting_preview_scheduling.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/preview_thumbnail_refresh.h"
#include "runtime/preview/row_previews.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"

namespace dtf::gui::runtime {

void poll_runtime_detail_previews(ProductQtRuntimeService& service) {
  for (ProductGuiDetailPreviewTaskCompletion& done : service.previews.detail_tasks.poll_ready()) {
    if (!done.ok || !done.image.valid()) continue;
    // A row removed meanwhile leaves nothing behind in the cache.
    if (find_preparation_row_const(service, done.row_id) == nullptr) continue;
    service.previews.detail_cache[done.cache_key] = std::move(done.image);
  }
}

void poll_runtime_processed_previews(ProductQtRuntimeService& service) {
  // Finished preview-store writes are released with the other preview work.
  service.previews.rip_output_stores.prune();
  using Task = ProductGuiProcessedDetailPreviewTaskSession<RuntimeProcessedPreviewCompletion>::Task;
  ProductGuiProcessedArtifactStore& store = service.previews.processed;
  for (Task& task : service.previews.processed_tasks.take_ready()) {
    RuntimeProcessedPreviewCompletion completion;
    try {
      completion = task.future.get();
    } catch (const std::exception& e) {
      completion.error = e.what();
    } catch (...) {
      completion.error.clear();
    }
    const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, task.row_id);
    if (row == nullptr) continue;
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
    // A build for settings the row no longer has shows nothing.
    if (processed_detail_preview_cache_key_for_row(service, *row, meta) != task.key) continue;
    if (completion.ok && completion.image.valid()) {
      store.failures.erase(task.key);
      store.previews[task.key] = completion.image;
      const auto crop = service.workspace.crops.crop(task.row_id);
      remember_last_processed_detail_preview_for_row(service, task.row_id, task.key, completion.image,
                                                     crop ? &*crop : nullptr);
    } else {
      record_runtime_processed_preview_failure(
          service, task.key, task.row_id,
          completion.error.empty() ? "Processed preview did not produce valid pixels." : completion.error);
    }
  }
}

void refresh_runtime_preview_after_file_previews(ProductQtRuntimeService& service, bool, bool) {
  // Fresh thumbnails reach the sheets on screen without a new layout; rows
  // whose items already share their thumbnail are skipped cheaply.
  if (!service.previews.coordinator.sheets.empty()) {
    for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
      if (row.thumbnail.valid()) apply_runtime_thumbnail_to_current_preview_items(service, row, true);
    }
  }
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  if (nesting.deferred_row_id.empty()) return;
  const dtf::qtui::PreparationRow* row = selected_preview_preparation_row(service);
  if (row == nullptr || row->id != nesting.deferred_row_id || !row_uses_async_nesting_preview(service, *row) ||
      !service.previews.coordinator.is_active_row(row->id)) {
    nesting.deferred_row_id.clear();
    return;
  }
  if (runtime_file_preview_work_pending_for_row(service, *row)) return;  // still waiting for metadata
  const dtf::qtui::PreparationRow chosen = *row;
  enqueue_selected_async_preview_thumbnail_prefetches(service, chosen);
  schedule_nesting_preview_rebuild(service, chosen);
  ProductGuiPreviewSelectionMetadata metadata;
  service.previews.coordinator.publish_selection(metadata);
}

void poll_runtime_nesting_preview(ProductQtRuntimeService& service) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  if (nesting.tasks.active()) {
    std::optional<ProductGuiNestingPreviewTaskSession::CompletedTask> done;
    try {
      done = nesting.tasks.poll();
    } catch (const std::exception& e) {
      service.state.append_log_line(std::string("[ERROR] Nesting preview failed: ") + e.what());
    }
    if (done) {
      const dtf::qtui::PreparationRow* shown = selected_preview_preparation_row(service);
      // Only the build of the latest choice, for the row still shown and
      // not stopped on the way, reaches the screen; older ones are dropped.
      const bool current = done->generation == nesting.generation && shown != nullptr &&
                           shown->id == done->row_id && !done->build_result.cancelled;
      if (current) {
        nesting.recalculating = false;
        nesting.recalculating_row_id.clear();
        nesting.requested = false;
        for (const std::string& line : done->build_result.log_lines) service.state.append_log_line(line);
        if (done->build_result.ok) {
          service.previews.coordinator.replace_presentation(std::move(done->build_result.sheets), done->caption);
        } else {
          service.previews.coordinator.replace_presentation({}, done->build_result.error);
          service.state.set_status(done->build_result.error);
        }
        service.previews.coordinator.set_active_row_id(done->row_id);
      }
    }
  }
  start_pending_nesting_preview_rebuild_if_ready(service);
}

bool publish_runtime_preview_to_snapshot(ProductQtRuntimeService& service, dtf::qtui::MainWindowSnapshot& snapshot) {
  return service.previews.coordinator.publish_snapshot(snapshot);
}

bool runtime_preview_work_active(const ProductQtRuntimeService& service) {
  return service.previews.detail_tasks.size() != 0 || service.previews.processed_tasks.size() != 0 ||
         service.previews.rip_output_stores.task_count() != 0 || service.previews.nesting.requested ||
         service.previews.nesting.tasks.active() || service.previews.nesting.pending.pending() ||
         !service.previews.ai_tasks.tasks().empty();
}

void shutdown_runtime_previews(ProductQtRuntimeService& service) {
  for (auto& [row_id, task] : service.previews.ai_tasks.tasks()) {
    if (task.cancel) task.cancel->store(true);
  }
  service.previews.nesting.tasks.cancel();
  service.previews.nesting.pending.clear();
  service.previews.detail_tasks.clear();
  service.previews.processed_tasks.clear();
  service.previews.detail_cache.clear();
  service.previews.processed.previews.clear();
}

}  // namespace dtf::gui::runtime
