#include "runtime/preview/preview_rebuild_from_selection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>

#include "core/foundation/display_units.h"
#include "core/foundation/fnv1a.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/nesting_preview_scheduling.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/preview/row_crops.h"
#include "runtime/preview/row_previews.h"
#include "runtime/rip/row_rip_sources.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_actions.h"
#include "runtime/workspace/row_display_metadata.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// Slower rebuilds are worth a telemetry line; nests always are.
constexpr auto kSlowRebuild = std::chrono::milliseconds(25);

struct ThumbnailCrop {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Widened outwards so the mapped rectangle covers all of the given one.
std::optional<ThumbnailCrop> map_crop_to_thumbnail(double x, double y, double w, double h, double iw, double ih,
                                                   std::int32_t width, std::int32_t height) {
  if (iw <= 0.0 || ih <= 0.0 || width <= 0 || height <= 0) return std::nullopt;
  const double sx = width / iw, sy = height / ih;
  const auto clamp = [](double v, std::int32_t hi) {
    return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  const std::int32_t left = clamp(std::floor(sx * x), width);
  const std::int32_t top = clamp(std::floor(sy * y), height);
  const std::int32_t right = clamp(std::ceil(sx * (x + w)), width);
  const std::int32_t bottom = clamp(std::ceil(sy * (y + h)), height);
  if (left >= right || top >= bottom) return std::nullopt;
  return ThumbnailCrop{left, top, right - left, bottom - top};
}

std::optional<ThumbnailCrop> map_session_crop(const ProductGuiSessionCrop& crop, const dtf::qtui::PreviewItem& item) {
  return map_crop_to_thumbnail(crop.x, crop.y, crop.width, crop.height, crop.image_width, crop.image_height,
                               item.thumbnail_width_px, item.thumbnail_height_px);
}

// Effects off: whatever is there is final. Effects on: only processed
// pixels with their Auto Crop (when one is wanted) are.
bool effect_frame_ready(bool effects_active, bool cached, bool crop_required, bool crop_ready) {
  if (!effects_active) return true;
  return cached && (!crop_required || crop_ready);
}

void set_thumbnail(dtf::qtui::PreviewItem& item, const dtf::qtui::PreviewImage& image) {
  item.thumbnail_image = image;
  item.thumbnail_width_px = image.width;
  item.thumbnail_height_px = image.height;
}

}  // namespace

std::uint64_t single_file_preview_content_signature(std::uint64_t effect_signature, const std::string& row_id) {
  const std::uint64_t id_hash = fnv1a64(row_id);
  return (id_hash ^ effect_signature) * kFnvPrime64;
}

namespace {

void publish(ProductQtRuntimeService& service) {
  ProductGuiPreviewSelectionMetadata metadata;
  service.previews.coordinator.publish_selection(metadata);
}

// While effects are still being produced the last complete frame of the
// row stands in, so the preview does not flicker to an empty one.
void append_single_file_sheet(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                              const std::pair<float, float>& size) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  const bool valid_meta = meta != nullptr && meta->valid;
  if (valid_meta && !meta->effects_unavailable) service.previews.displayed_single_file_row_id = row.id;
  if (valid_meta && meta->effects_unavailable) {
    clear_runtime_preview_effects_for_row(service, row.id);
    clear_runtime_processed_preview_cache(service);
  }

  const DisplayUnits units = display_units_from_string(service.config.settings.display_units);
  dtf::qtui::PreviewSheet sheet;
  sheet.id = row.id + ":single";
  sheet.title = row.title + "  " + format_size_pair_for_display(size.first, size.second, units,
                                                                 display_length_decimals(units));
  sheet.width_in = size.first;
  sheet.height_in = size.second;
  sheet.content_signature = single_file_preview_content_signature(runtime_preview_effect_signature(service, row.id),
                                                                  row.id);
  sheet.source_anchor_key = row.id;
  sheet.source_anchor_mapping = true;
  sheet.draw_item_frames = false;

  dtf::qtui::PreviewItem item;
  item.id = row.id;
  item.title = row.title;
  item.image_path = meta != nullptr && !meta->path.empty() ? meta->path : row.subtitle;
  item.page_index = row.page_index;
  item.page_count = std::max<std::uint32_t>(1, row.page_count);
  item.width_in = item.content_width_in = size.first;
  item.height_in = item.content_height_in = size.second;
  item.smooth_preview_scaling = true;

  std::optional<ThumbnailCrop> crop;
  bool frame_ready = false;
  if (valid_meta) {
    const bool effects = runtime_preview_effects_active_for_row(service, row);
    bool cached = false;
    std::string key;
    if (effects) {
      key = processed_detail_preview_cache_key_for_row(service, row, meta);
      const auto& previews = service.previews.processed.previews;
      const auto it = previews.find(key);
      cached = it != previews.end() && it->second.valid();
    }
    const dtf::qtui::PreviewImage processed = processed_detail_preview_for_row(service, row, meta);
    const bool crop_required = processed_effect_crop_required_for_row(service, row.id);
    const auto stored_crop = service.workspace.crops.crop(row.id);
    const bool stored_crop_ready =
        service.workspace.crops.ready.count(row.id) != 0 && stored_crop.has_value() && stored_crop->usable();
    const bool crop_ready = !crop_required || stored_crop_ready;
    frame_ready = effect_frame_ready(effects, cached, crop_required, crop_ready);
    if (effects && !frame_ready && runtime_processed_effect_preview_loading_for_row(service, row.id) &&
        append_displayed_single_file_preview_for_pending_row(service, row.id)) {
      return;
    }
    if (processed.valid()) {
      set_thumbnail(item, processed);
    } else if (!effects && row.thumbnail.valid()) {
      set_thumbnail(item, processed_thumbnail_for_row(service, row));
    }
    if (effects && !frame_ready) {
      const auto& frames = service.previews.processed.last_frames;
      const auto last = frames.find(row.id);
      if (last != frames.end() && last->second.key == key && last->second.has_crop) {
        crop = map_session_crop(last->second.crop, item);
      }
    }
    if (!crop && effects && stored_crop_ready) crop = map_session_crop(*stored_crop, item);
    if (!effects && !meta->active_crop.empty() && meta->active_crop.width != 0 && meta->active_crop.height != 0) {
      const SourceCropRect& c = meta->active_crop;
      if (item.thumbnail_image.valid() && meta->width != 0 && meta->height != 0) {
        crop = map_crop_to_thumbnail(c.x, c.y, c.width, c.height, meta->width, meta->height, item.thumbnail_width_px,
                                     item.thumbnail_height_px);
      } else {
        crop = ThumbnailCrop{static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y),
                             static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.height)};
      }
    }
  } else if (row.thumbnail.valid()) {
    item.thumbnail_image = row.thumbnail;
    item.thumbnail_width_px = row.thumbnail_width;
    item.thumbnail_height_px = row.thumbnail_height;
    crop = ThumbnailCrop{0, 0, row.thumbnail_width, row.thumbnail_height};
    frame_ready = true;
  }
  if (crop) {
    item.thumbnail_crop_x_px = crop->x;
    item.thumbnail_crop_y_px = crop->y;
    item.thumbnail_crop_w_px = crop->w;
    item.thumbnail_crop_h_px = crop->h;
  }
  item.thumbnail_unavailable = !item.thumbnail_image.valid();

  const std::int32_t w = item.thumbnail_width_px, h = item.thumbnail_height_px;
  if (w > 0 && h > 0) {
    SourceCropRect display;
    if (crop) {
      display = {static_cast<std::uint32_t>(crop->x), static_cast<std::uint32_t>(crop->y),
                 static_cast<std::uint32_t>(crop->w), static_cast<std::uint32_t>(crop->h)};
    } else {
      display = display_crop_for_row_bitmap(service, row, static_cast<std::uint32_t>(w),
                                            static_cast<std::uint32_t>(h), meta);
    }
    const SourceCropRect normal =
        runtime_normalized_bitmap_crop(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), display);
    if (normal.width != 0 && normal.height != 0) {
      sheet.source_crop_x_norm = static_cast<double>(normal.x) / w;
      sheet.source_crop_y_norm = static_cast<double>(normal.y) / h;
      sheet.source_crop_w_norm = static_cast<double>(normal.width) / w;
      sheet.source_crop_h_norm = static_cast<double>(normal.height) / h;
      sheet.source_anchor_key = row.id;
    }
  }

  const bool complete = item.thumbnail_image.valid();
  sheet.items.push_back(std::move(item));
  if (frame_ready && !row.id.empty() && complete) service.previews.displayed_single_file_frames[row.id] = sheet;
  service.previews.coordinator.append_sheet(std::move(sheet));
}

void telemetry(Clock::time_point started, const char* result, const dtf::qtui::PreparationRow* row,
               const ProductQtRuntimeService& service) {
  const auto elapsed = Clock::now() - started;
  const bool nest = row != nullptr && row->kind == "nest";
  if (elapsed < kSlowRebuild && !nest) return;
  std::ostringstream line;
  line << "event=rebuild_preview ms=" << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
       << " result=" << result;
  if (row != nullptr) {
    line << " row_kind=" << row->kind << " selected=" << row->id
         << " sheets=" << service.previews.coordinator.sheets.size();
  }
  append_runtime_perf_telemetry_line(line.str());
}

}  // namespace

void rebuild_preview_from_selection(ProductQtRuntimeService& service) {
  const Clock::time_point started = Clock::now();
  ProductGuiPreviewCoordinator& coordinator = service.previews.coordinator;
  coordinator.set_caption({});
  service.previews.displayed_single_file_row_id.clear();
  set_runtime_file_preview_priority_for_row(service, selected_preview_preparation_row(service));
  drain_runtime_file_preview_queue(service);

  const dtf::qtui::PreparationRow* selected = selected_preview_preparation_row(service);
  if (selected == nullptr) {
    coordinator.replace_sheets({});
    abandon_nesting_preview(service);
    coordinator.set_active_row_id({});
    publish(service);
    telemetry(started, "no_selection", nullptr, service);
    return;
  }
  // A copy: the builds below may touch the row list.
  const dtf::qtui::PreparationRow row = *selected;
  coordinator.set_caption(row.title);

  if (row_uses_async_nesting_preview(service, row)) {
    // The nest preview already shown for this row stays until replaced.
    if (!coordinator.is_active_row(row.id)) coordinator.replace_sheets({});
    enqueue_selected_async_preview_thumbnail_prefetches(service, row);
    const char* result = "async_scheduled";
    if (runtime_file_preview_work_pending_for_row(service, row)) {
      defer_nesting_preview_rebuild_until_file_previews_complete(service, row);
      result = "async_deferred";
    } else {
      schedule_nesting_preview_rebuild(service, row);
    }
    publish(service);
    telemetry(started, result, &row, service);
    return;
  }

  abandon_nesting_preview(service);
  coordinator.set_active_row_id(row.id);
  coordinator.replace_sheets({});
  if (row.kind == "file" || row.kind == "nest_file") {
    const std::pair<float, float> size = print_size_for_row(service, row, false);
    if (size.first > 0.0f && size.second > 0.0f) append_single_file_sheet(service, row, size);
  }

  if (coordinator.sheets.empty()) {
    coordinator.set_caption(row.title + " preview unavailable");
  } else {
    const std::string& title = coordinator.sheets.front().title;
    coordinator.set_caption(title.empty() ? row.title : title);
  }
  publish(service);
  telemetry(started, "sync", &row, service);
}

}  // namespace dtf::gui::runtime
