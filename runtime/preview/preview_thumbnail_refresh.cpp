#include "runtime/preview/preview_thumbnail_refresh.h"

#include <sstream>
#include <string_view>

#include "core/foundation/fnv1a.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/preview/row_crops.h"
#include "runtime/preview/row_previews.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/perf_telemetry.h"

namespace dtf::gui::runtime {
namespace {

// The row itself or one of its copies ("<row id>#<n>").
bool names_row(std::string_view id, std::string_view row_id) {
  if (id == row_id) return true;
  return id.size() > row_id.size() && id.compare(0, row_id.size(), row_id) == 0 && id[row_id.size()] == '#';
}

bool item_shows_row(const dtf::qtui::PreviewItem& item, const dtf::qtui::PreparationRow& row) {
  if (!item.source_id.empty()) return names_row(item.source_id, row.id);
  if (names_row(item.id, row.id)) return true;
  return !row.subtitle.empty() && row.subtitle == item.image_path && item.page_index == row.page_index;
}

std::uint64_t fold(std::uint64_t h, std::uint64_t value) { return (h ^ value) * dtf::kFnvPrime64; }

}  // namespace

void apply_runtime_thumbnail_to_current_preview_items(ProductQtRuntimeService& service,
                                                      const dtf::qtui::PreparationRow& row, bool publish) {
  ProductGuiPreviewCoordinator& coordinator = service.previews.coordinator;
  if (!row.thumbnail.valid() || coordinator.sheets.empty()) return;
  const dtf::qtui::PreviewImage thumbnail = processed_thumbnail_for_row(service, row);
  if (!thumbnail.valid()) return;
  const std::shared_ptr<const std::vector<std::uint32_t>> extra =
      row.shared_thumbnail_bgra ? row.shared_thumbnail_bgra
                                : std::make_shared<const std::vector<std::uint32_t>>(row.thumbnail_bgra);
  const std::uint32_t new_w = static_cast<std::uint32_t>(thumbnail.width);
  const std::uint32_t new_h = static_cast<std::uint32_t>(thumbnail.height);
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  std::size_t updated = 0;
  for (dtf::qtui::PreviewSheet& sheet : coordinator.sheets) {
    std::size_t updated_here = 0;
    for (dtf::qtui::PreviewItem& item : sheet.items) {
      if (!item_shows_row(item, row)) continue;
      const bool same = item.thumbnail_image.valid() && item.thumbnail_image.width == thumbnail.width &&
                        item.thumbnail_image.height == thumbnail.height &&
                        &item.thumbnail_image.active_pixels() == &thumbnail.active_pixels();
      if (same) continue;
      const std::int32_t old_w = item.thumbnail_width_px;
      const std::int32_t old_h = item.thumbnail_height_px;
      const bool had_crop = item.thumbnail_crop_x_px >= 0 && item.thumbnail_crop_y_px >= 0 &&
                            item.thumbnail_crop_w_px >= 1 && item.thumbnail_crop_h_px >= 1;
      const SourceCropRect old_crop{static_cast<std::uint32_t>(std::max(0, item.thumbnail_crop_x_px)),
                                    static_cast<std::uint32_t>(std::max(0, item.thumbnail_crop_y_px)),
                                    static_cast<std::uint32_t>(std::max(0, item.thumbnail_crop_w_px)),
                                    static_cast<std::uint32_t>(std::max(0, item.thumbnail_crop_h_px))};
      item.thumbnail_image = thumbnail;
      item.thumbnail_pixels = extra;
      item.thumbnail_width_px = thumbnail.width;
      item.thumbnail_height_px = thumbnail.height;

      std::uint32_t ref_w = 0, ref_h = 0;
      const auto stored = service.workspace.crops.crop(row.id);
      if (old_w >= 1 && old_h >= 1) {
        ref_w = static_cast<std::uint32_t>(old_w);
        ref_h = static_cast<std::uint32_t>(old_h);
      } else if (stored && stored->usable()) {
        ref_w = stored->image_width;
        ref_h = stored->image_height;
      } else if (meta != nullptr && meta->width != 0 && meta->height != 0) {
        ref_w = meta->width;
        ref_h = meta->height;
      } else {
        ref_w = static_cast<std::uint32_t>(std::max(0, old_w));
        ref_h = static_cast<std::uint32_t>(std::max(0, old_h));
      }
      SourceCropRect crop;
      if (had_crop && ref_w != 0 && ref_h != 0) crop = runtime_scale_crop_to_bitmap(old_crop, ref_w, ref_h, new_w, new_h);
      if (crop.width == 0 || crop.height == 0) crop = display_crop_for_row_bitmap(service, row, new_w, new_h, meta);
      crop = runtime_normalized_bitmap_crop(new_w, new_h, crop);
      item.thumbnail_crop_x_px = static_cast<std::int32_t>(crop.x);
      item.thumbnail_crop_y_px = static_cast<std::int32_t>(crop.y);
      item.thumbnail_crop_w_px = static_cast<std::int32_t>(crop.width);
      item.thumbnail_crop_h_px = static_cast<std::int32_t>(crop.height);
      ++updated_here;
    }
    if (updated_here == 0) continue;
    std::uint64_t h = dtf::kFnvOffsetBasis64;
    for (const char c : row.id) h = fold(h, static_cast<std::uint8_t>(c));
    h = fold(h, sheet.content_signature);
    h = fold(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(thumbnail.width)));
    h = fold(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(thumbnail.height)));
    h = fold(h, extra->size());
    sheet.content_signature = h;
    updated += updated_here;
  }
  if (updated == 0) return;
  if (publish) {
    ProductGuiPreviewSelectionMetadata metadata;
    coordinator.publish_selection(metadata);
  }
  std::ostringstream line;
  line << "event=preview_thumbnail_applied row=" << row.id << " updated_items=" << updated
       << " sheets=" << coordinator.sheets.size();
  append_runtime_perf_telemetry_line(line.str());
}

}  // namespace dtf::gui::runtime
