#include "runtime/preview/nesting_preview_scheduling.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "core/concurrency/thread_priority.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/row_previews.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// Large nests are where deferral and scheduling cost shows; smaller ones
// would only flood the telemetry.
constexpr std::size_t kTelemetryChildCount = 25;
constexpr auto kProcessedPixelsRetry = std::chrono::milliseconds(75);
constexpr double kDefaultSheetWidthIn = 22.0;
constexpr double kPreviewGapIn = 0.25;

std::vector<const dtf::qtui::PreparationRow*> nest_children(const ProductQtRuntimeService& service,
                                                            const std::string& nest_id) {
  std::vector<const dtf::qtui::PreparationRow*> children;
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "nest_file" && row.parent_id == nest_id) children.push_back(&row);
  }
  return children;
}

void stamp_choice(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row) {
  service.previews.coordinator.set_caption(row.title);
  service.previews.coordinator.set_active_row_id(row.id);
  service.previews.nesting.requested = true;
  service.previews.nesting.row_id = row.id;
}

// Shelf layout of every copy across the sheet width: what a nest will look
// like, without the nesting engine's packing.
dtf::gui::QtNestingPreviewBuildResult layout_preview_sheets(ProductGuiNestingPreviewBuildRequest request) {
  dtf::gui::QtNestingPreviewBuildResult result;
  const dtf::gui::QtNestingPreviewRequest& in = request.preview_request;
  result.mode = in.grouped ? "grouped" : "mixed";
  const double width = in.sheet_width_in > 0.0 ? in.sheet_width_in : kDefaultSheetWidthIn;
  const double gap = in.gap_in > 0.0 ? in.gap_in : kPreviewGapIn;
  dtf::qtui::PreviewSheet sheet;
  sheet.width_in = width;
  double x = gap, y = gap, shelf = 0.0;
  std::size_t copy = 0;
  for (const dtf::gui::QtNestingPreviewSource& source : in.sources) {
    if (in.cancel && in.cancel()) {
      result.cancelled = true;
      return result;
    }
    for (std::int32_t n = 0; n < std::max(1, source.quantity); ++n) {
      const double w = source.print_width_in, h = source.print_height_in;
      if (x + w + gap > width && x > gap) {
        x = gap;
        y += shelf + gap;
        shelf = 0.0;
      }
      dtf::qtui::PreviewItem item;
      item.id = source.id + "#" + std::to_string(++copy);
      item.source_id = source.id;
      item.title = source.title;
      item.image_path = source.path;
      item.page_index = source.page_index;
      item.page_count = source.page_count;
      item.x_in = x;
      item.y_in = y;
      item.width_in = w;
      item.height_in = h;
      item.content_width_in = w;
      item.content_height_in = h;
      item.does_not_fit_width = w + 2 * gap > width;
      item.thumbnail_image = source.thumbnail;
      item.thumbnail_width_px = source.thumbnail.width;
      item.thumbnail_height_px = source.thumbnail.height;
      item.thumbnail_unavailable = !source.thumbnail.valid();
      sheet.items.push_back(std::move(item));
      x += w + gap;
      shelf = std::max(shelf, h);
    }
  }
  sheet.height_in = y + shelf + gap;
  sheet.id = in.nest_key.empty() ? request.row_id : in.nest_key;
  sheet.title = in.title;
  if (in.max_preview_sheets != 0) result.sheets.push_back(std::move(sheet));
  result.ok = true;
  return result;
}

}  // namespace

void ProductGuiNestingPreviewPendingRebuildSession::postpone_until(Clock::time_point due) {
  if (!record_) throw std::logic_error("Cannot postpone an empty nesting preview rebuild session");
  record_->due_at = due;
}

ProductGuiNestingPreviewPendingRebuild ProductGuiNestingPreviewPendingRebuildSession::take_pending() {
  if (!record_) throw std::logic_error("Cannot take an empty nesting preview rebuild session");
  ProductGuiNestingPreviewPendingRebuild record = std::move(*record_);
  record_.reset();
  return record;
}

const dtf::qtui::PreparationRow* selected_preview_preparation_row(const ProductQtRuntimeService& service) {
  const ProductGuiSelectionState& selection = service.state.selection;
  const auto of_kind = [&](const std::string& id, const char* kind) -> const dtf::qtui::PreparationRow* {
    if (id.empty()) return nullptr;
    const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, id);
    return row != nullptr && (kind == nullptr || row->kind == kind) ? row : nullptr;
  };
  if (const auto* row = of_kind(selection.nest_file_id, "nest_file")) return row;
  if (const auto* row = of_kind(selection.nest_id, "nest")) return row;
  for (const std::string& id : selection.preparation_ids) {
    if (const auto* row = of_kind(id, "nest")) return row;
  }
  for (const std::string& id : selection.preparation_ids) {
    if (const auto* row = of_kind(id, nullptr)) return row;
  }
  return nullptr;
}

bool row_uses_async_nesting_preview(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row) {
  if (row.kind == "nest") return true;
  return row.kind == "file" && row.quantity >= 2 && row.id != service.state.selection.single_copy_edit_id;
}

void enqueue_selected_async_preview_thumbnail_prefetches(ProductQtRuntimeService& service,
                                                         const dtf::qtui::PreparationRow& row) {
  if (!row_uses_async_nesting_preview(service, row)) return;
  std::vector<dtf::qtui::PreparationRow> wanted;
  const auto consider = [&](const dtf::qtui::PreparationRow& candidate) {
    if (candidate.thumbnail.valid()) return;
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, candidate);
    if (meta != nullptr && meta->valid) wanted.push_back(candidate);
  };
  if (row.kind == "nest") {
    for (const dtf::qtui::PreparationRow* child : nest_children(service, row.id)) consider(*child);
  } else {
    consider(row);
  }
  for (const dtf::qtui::PreparationRow& candidate : wanted) {
    enqueue_runtime_file_preview_request(service, candidate, true, true);
  }
}

bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService& service,
                                               const dtf::qtui::PreparationRow& row) {
  const RuntimeFilePreviewTaskSession& tasks = service.workspace.file_preview_tasks;
  if (row.kind == "file" || row.kind == "nest_file") return tasks.metadata_pending(row.id);
  if (row.kind != "nest") return false;
  for (const dtf::qtui::PreparationRow* child : nest_children(service, row.id)) {
    if (tasks.metadata_pending(child->id)) return true;
  }
  return false;
}

void defer_nesting_preview_rebuild_until_file_previews_complete(ProductQtRuntimeService& service,
                                                                const dtf::qtui::PreparationRow& row) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  ++nesting.generation;
  stamp_choice(service, row);
  nesting.deferred_row_id = row.id;
  const bool worker_busy = nesting.tasks.in_progress();
  if (worker_busy) nesting.tasks.cancel();
  nesting.pending.clear();
  if (row.kind != "nest") return;
  const auto children = nest_children(service, row.id);
  if (children.size() < kTelemetryChildCount) return;
  std::size_t pending = 0;
  for (const dtf::qtui::PreparationRow* child : children) {
    if (service.workspace.file_preview_tasks.work_pending(child->id)) ++pending;
  }
  std::ostringstream line;
  line << "event=nesting_preview_deferred child_count=" << children.size() << " pending_children=" << pending
       << " worker_busy=" << (worker_busy ? 1 : 0) << " row=" << row.id;
  append_runtime_perf_telemetry_line(line.str());
}

void schedule_nesting_preview_rebuild(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  nesting.deferred_row_id.clear();
  const std::uint64_t generation = ++nesting.generation;
  stamp_choice(service, row);
  const bool worker_busy = nesting.tasks.in_progress();
  // A build still running for an older choice is stopped, and the new one
  // is due at once instead of a millisecond later.
  if (worker_busy) nesting.tasks.cancel();
  const auto delay = worker_busy ? std::chrono::milliseconds(0) : std::chrono::milliseconds(1);
  const Clock::time_point now = Clock::now();
  nesting.pending.replace({generation, row.id, row.title, true, 8, now, now + delay});
  if (row.kind != "nest") return;
  const auto children = nest_children(service, row.id);
  if (children.size() < kTelemetryChildCount) return;
  std::ostringstream line;
  line << "event=nesting_preview_scheduled delay_ms=" << delay.count() << " child_count=" << children.size()
       << " max_sheets=8 worker_busy=" << (worker_busy ? 1 : 0) << " row=" << row.id;
  append_runtime_perf_telemetry_line(line.str());
}

void abandon_nesting_preview(ProductQtRuntimeService& service) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  ++nesting.generation;
  nesting.tasks.cancel();
  nesting.pending.clear();
  nesting.deferred_row_id.clear();
  nesting.requested = false;
  nesting.row_id.clear();
}

ProductGuiNestingPreviewBuildRequest make_nesting_preview_build_request_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, bool with_thumbnails,
    std::uint64_t max_sheets) {
  ProductGuiNestingPreviewBuildRequest request;
  request.row_id = row.id;
  request.caption = row.title;
  request.vector = row.nest_mode == "vector" || row.nest_mode == "vector_grouped";
  request.preview_request.nest_key = row.kind == "nest" ? nest_key_from_row_id(row.id) : row.id;
  request.preview_request.title = row.title;
  request.preview_request.max_preview_sheets = max_sheets;
  request.preview_request.grouped = row.nest_mode == "vector_grouped";
  std::vector<const dtf::qtui::PreparationRow*> members;
  if (row.kind == "nest") {
    members = nest_children(service, row.id);
  } else {
    members.push_back(&row);
  }
  for (const dtf::qtui::PreparationRow* member : members) {
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *member);
    dtf::gui::QtNestingPreviewSource source;
    source.id = member->id;
    source.title = member->title;
    source.path = runtime_preview_source_path(*member, meta);
    const auto [w, h] = print_size_for_row(service, *member, false);
    source.print_width_in = w;
    source.print_height_in = h;
    source.quantity = std::max(1, member->quantity);
    source.page_index = member->page_index;
    source.page_count = member->page_count;
    if (meta != nullptr) {
      source.source_width_px = meta->width;
      source.source_height_px = meta->height;
      source.crop = meta->active_crop;
    }
    if (with_thumbnails) source.thumbnail = processed_thumbnail_for_row(service, *member);
    request.preview_request.sources.push_back(std::move(source));
  }
  return request;
}

void start_nesting_preview_task(ProductQtRuntimeService& service, ProductGuiNestingPreviewTaskRequest request) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  nesting.recalculating = true;
  nesting.recalculating_row_id = request.build_request.row_id;
  if (request.requested_at == Clock::time_point{}) request.requested_at = Clock::now();
  const std::size_t sources = request.build_request.preview_request.sources.size();
  if (sources > 24) {
    std::ostringstream line;
    line << "event=nesting_preview_task_start wait_ms="
         << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request.requested_at).count()
         << " sources=" << sources << " max_preview_sheets=" << request.build_request.preview_request.max_preview_sheets
         << " vector=" << (request.build_request.vector ? 1 : 0) << " row=" << request.build_request.row_id;
    append_runtime_perf_telemetry_line(line.str());
  }
  RuntimeNestingPreviewBuilder builder = nesting.builder ? nesting.builder : RuntimeNestingPreviewBuilder(layout_preview_sheets);
  const bool started = nesting.tasks.start(std::move(request), [builder](ProductGuiNestingPreviewTaskRequest copy) {
    dtf::ScopedBackgroundThreadPriority background;
    ProductGuiNestingPreviewCompletion completion;
    completion.generation = copy.generation;
    completion.row_id = copy.build_request.row_id;
    completion.caption = copy.build_request.caption;
    completion.build_result = builder(std::move(copy.build_request));
    return completion;
  });
  if (!started) {
    nesting.recalculating = false;
    nesting.recalculating_row_id.clear();
    service.state.set_status("Nesting preview task could not start.");
    service.state.append_log_line("[ERROR] Nesting preview task could not start.");
  }
}

void start_pending_nesting_preview_rebuild_if_ready(ProductQtRuntimeService& service) {
  NestingPreviewSchedulingState& nesting = service.previews.nesting;
  if (!nesting.pending.pending() || nesting.tasks.in_progress()) return;
  const ProductGuiNestingPreviewPendingRebuild& record = *nesting.pending.record();
  if (Clock::now() < record.due_at) return;
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, record.row_id);
  if (row == nullptr || !row_uses_async_nesting_preview(service, *row)) {
    if (record.generation == nesting.generation) {
      nesting.recalculating = false;
      nesting.recalculating_row_id.clear();
      nesting.requested = false;
      nesting.row_id.clear();
    }
    nesting.pending.clear();
    return;
  }
  // The members' processed pixels: a member whose effects are still being
  // prepared holds the build back a little.
  std::vector<const dtf::qtui::PreparationRow*> members =
      row->kind == "nest" ? nest_children(service, row->id) : std::vector<const dtf::qtui::PreparationRow*>{row};
  for (const dtf::qtui::PreparationRow* member : members) {
    if (runtime_processed_effect_preview_loading_for_row(service, member->id)) {
      nesting.pending.postpone_until(Clock::now() + kProcessedPixelsRetry);
      return;
    }
  }
  ProductGuiNestingPreviewPendingRebuild taken = nesting.pending.take_pending();
  ProductGuiNestingPreviewTaskRequest request;
  request.generation = taken.generation;
  request.requested_at = taken.requested_at;
  request.build_request = make_nesting_preview_build_request_for_row(service, *row, taken.with_thumbnails, taken.max_sheets);
  start_nesting_preview_task(service, std::move(request));
}

void clear_runtime_preview_effects_for_row(ProductQtRuntimeService& service, const std::string& row_id) {
  if (row_id.empty()) return;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row_id(service, row_id);
  if (meta == nullptr || !meta->valid || !meta->effects_unavailable) return;
  service.workspace.effect_activation.erase_row(row_id);
  if (auto it = service.workspace.ai_states.find(row_id); it != service.workspace.ai_states.end()) it->second = {};
  if (auto it = service.workspace.effect_states.find(row_id); it != service.workspace.effect_states.end()) {
    it->second.crop_setting_enabled = false;
  }
  forget_processed_effect_crop_for_row(service, row_id);
}

bool runtime_processed_effect_preview_loading_for_row(const ProductQtRuntimeService& service,
                                                      const std::string& row_id) {
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row == nullptr || !runtime_preview_effects_active_for_row(service, *row)) return false;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
  if (meta == nullptr || !meta->valid) return false;
  const ProductGuiProcessedArtifactStore& store = service.previews.processed;
  const std::string key = processed_detail_preview_cache_key_for_row(service, *row, meta);
  if (auto it = store.previews.find(key); it != store.previews.end() && it->second.valid()) return false;
  if (store.failures.count(key) != 0) return false;
  // A failed processed source ends the wait: the build shows the failure.
  return store.authoritative_source_failure(row_id) == nullptr;
}

bool append_displayed_single_file_preview_for_pending_row(ProductQtRuntimeService& service, const std::string& row_id) {
  const auto it = service.previews.displayed_single_file_frames.find(row_id);
  if (it == service.previews.displayed_single_file_frames.end()) return false;
  const dtf::qtui::PreviewSheet& sheet = it->second;
  if (sheet.items.size() != 1 || !sheet.items.front().thumbnail_image.valid()) return false;
  service.previews.coordinator.append_sheet(sheet);
  return true;
}

dtf::qtui::PreviewImage base_processed_detail_preview_for_row(ProductQtRuntimeService& service,
                                                              const dtf::qtui::PreparationRow& row,
                                                              const RuntimeFilePreviewMeta* meta,
                                                              const dtf::qtui::PreviewImage& detail) {
  if (!runtime_preview_effects_active_for_row(service, row)) return detail;
  const std::string key = processed_detail_preview_cache_key_for_row(service, row, meta);
  const auto& previews = service.previews.processed.previews;
  if (auto it = previews.find(key); it != previews.end() && it->second.valid()) return it->second;
  processed_detail_preview_for_row(service, row, meta);
  return detail;
}

}  // namespace dtf::gui::runtime
