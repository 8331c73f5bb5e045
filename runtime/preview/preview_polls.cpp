// The snapshot poll's collection of finished detail and processed previews,
// the presented preview, and the preview part of activity and teardown.
#include "runtime/preview/preview_polls.h"

#include <exception>

#include "runtime/preview/preview_cache_keys.h"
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

bool publish_runtime_preview_to_snapshot(ProductQtRuntimeService& service, dtf::qtui::MainWindowSnapshot& snapshot) {
  return service.previews.coordinator.publish_snapshot(snapshot);
}

bool runtime_preview_work_active(const ProductQtRuntimeService& service) {
  return service.previews.detail_tasks.size() != 0 || service.previews.processed_tasks.size() != 0 ||
         service.previews.rip_output_stores.task_count() != 0;
}

void shutdown_runtime_previews(ProductQtRuntimeService& service) {
  service.previews.detail_tasks.clear();
  service.previews.processed_tasks.clear();
  service.previews.detail_cache.clear();
  service.previews.processed.previews.clear();
}

}  // namespace dtf::gui::runtime
