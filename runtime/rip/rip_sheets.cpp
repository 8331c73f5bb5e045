#include "runtime/rip/rip_sheets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/display_units.h"
#include "core/foundation/fnv1a.h"
#include "rip/annotations/sheet_annotations.h"
#include "rip/driver/sheet_rip_setup.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/rip/row_rip_sources.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/effective_job_settings.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"

namespace dtf {

std::string fallback_source_file_id_from_instance(const std::string& copy_name) {
  const std::size_t underscore = copy_name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 == copy_name.size()) return copy_name;
  const std::string tail = copy_name.substr(underscore + 1);
  if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return copy_name;
  return copy_name.substr(0, underscore);
}

NestingUnplacedSummary summarize_unplaced_instances(const NestingResult& result) {
  NestingUnplacedSummary summary;
  for (const NestingResult::UnplacedItem& item : result.unplaced) {
    ++summary.unplaced_count;
    const std::string file = item.source_id.empty() ? fallback_source_file_id_from_instance(item.id) : item.source_id;
    if (file.empty()) continue;
    ++summary.unplaced_by_file[file];
    if (!item.reason.empty()) summary.first_reason_by_file.emplace(file, item.reason);
  }
  return summary;
}

bool validate_complete_nesting_result_for_rip(const NestingResult& result, const std::string& nest_name,
                                              std::string& error) {
  error.clear();
  const NestingUnplacedSummary summary = summarize_unplaced_instances(result);
  if (summary.unplaced_count == 0) return true;
  error = (nest_name.empty() ? std::string("Selected nest") : "Nest '" + nest_name + "'") +
          " cannot be sent to RIP because " + std::to_string(summary.unplaced_count) +
          (summary.unplaced_count == 1 ? " item does" : " items do") + " not fit the current sheet settings.";
  return false;
}

}  // namespace dtf

namespace dtf::gui::runtime {

namespace {

std::vector<const dtf::qtui::PreparationRow*> artwork_rows(const ProductQtRuntimeService& service,
                                                           const dtf::qtui::PreparationRow& row) {
  std::vector<const dtf::qtui::PreparationRow*> out;
  if (row.kind != "nest") {
    out.push_back(&row);
    return out;
  }
  for (const auto& file : service.workspace.rows) {
    if (file.kind == "nest_file" && file.parent_id == row.id) out.push_back(&file);
  }
  return out;
}

dtf::qtui::PreviewItem preview_item_for(const PlacedItem& placed, const dtf::qtui::PreparationRow* row) {
  dtf::qtui::PreviewItem item;
  item.id = placed.id;
  item.source_id = placed.source_id;
  item.title = placed.title;
  item.image_path = placed.source_path;
  item.page_index = static_cast<std::uint32_t>(std::max(placed.page_index, 0));
  item.page_count = static_cast<std::uint32_t>(std::max(placed.page_count, 1));
  item.x_in = placed.x_in;
  item.y_in = placed.y_in;
  item.width_in = placed.width_in;
  item.height_in = placed.height_in;
  item.rotated = placed.rotated;
  item.rotation_degrees = placed.rotation_degrees;
  item.content_width_in = placed.source_width_in > 0 ? placed.source_width_in : placed.width_in;
  item.content_height_in = placed.source_height_in > 0 ? placed.source_height_in : placed.height_in;
  item.smooth_preview_scaling = true;
  if (row != nullptr && row->thumbnail.valid()) {
    item.thumbnail_image = row->thumbnail;
    item.thumbnail_width_px = row->thumbnail.width;
    item.thumbnail_height_px = row->thumbnail.height;
    item.thumbnail_crop_w_px = row->thumbnail.width;
    item.thumbnail_crop_h_px = row->thumbnail.height;
  }
  return item;
}

}  // namespace

std::vector<dtf::qtui::PreviewSheet> build_single_output_preview(const ProductQtRuntimeService& service,
                                                                 const dtf::qtui::PreparationRow& row,
                                                                 bool use_original) {
  const auto [print_w, print_h] = print_size_for_row(service, row, use_original);
  if (!(print_w > 0.0f) || !(print_h > 0.0f)) return {};
  const JobSettings job = effective_job_settings_for_row(service, row);
  const float width = std::max(job.sheet_width_in, 0.01f);
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  const bool valid_meta = meta != nullptr && meta->valid;

  dtf::qtui::PreviewSheet sheet;
  sheet.id = row.id + ":rip-output-preview";
  sheet.title = row.title;
  sheet.width_in = width;
  sheet.height_in = print_h;
  sheet.content_signature =
      (fnv1a64(row.id) ^ runtime_preview_effect_signature(service, row.id)) * kFnvPrime64;
  sheet.source_anchor_key = row.id;
  sheet.source_anchor_mapping = true;
  sheet.draw_item_frames = false;

  PlacedItem placed;
  placed.id = placed.source_id = row.id;
  placed.source_path = valid_meta && !meta->path.empty() ? meta->path : row.subtitle;
  placed.title = row.title;
  placed.page_index = static_cast<std::int32_t>(valid_meta ? meta->page_index : row.page_index);
  placed.page_count = static_cast<std::int32_t>(std::max<std::uint32_t>(valid_meta ? meta->page_count : row.page_count, 1));
  placed.width_in = placed.source_width_in = print_w;
  placed.height_in = placed.source_height_in = print_h;
  Sheet print;
  print.used_length = print_h;
  print.label = row.title;
  print.sheet_index = 0;
  print.sheet_count = 1;
  print.items.push_back(placed);
  place_sheet_content(print, job, width);
  SheetAnnotationSettings annotations = service.config.settings.sheet_annotations;
  annotations.item_labels_enabled = false;
  prepare_sheet_for_annotations(print, annotations, width, print.label, 0, 1, 0.0f);

  dtf::qtui::PreviewItem item = preview_item_for(print.items.front(), use_original ? &row : nullptr);
  item.content_width_in = print_w;
  item.content_height_in = print_h;
  if (!use_original && row.thumbnail.valid()) {
    // The processed detail preview belongs to the preview stores; the
    // row's own thumbnail stands in until one exists.
    item.thumbnail_image = row.thumbnail;
    item.thumbnail_width_px = row.thumbnail.width;
    item.thumbnail_height_px = row.thumbnail.height;
    item.thumbnail_crop_w_px = row.thumbnail.width;
    item.thumbnail_crop_h_px = row.thumbnail.height;
  }
  if (std::isfinite(print.used_length) && print.used_length > 0) sheet.height_in = print.used_length;
  sheet.items.push_back(std::move(item));
  return {std::move(sheet)};
}

dtf::gui::QtNestingPreviewBuildResult build_nesting_preview_for_row(const ProductQtRuntimeService& service,
                                                                    const dtf::qtui::PreparationRow& row,
                                                                    const std::set<std::string>&) {
  dtf::gui::QtNestingPreviewBuildResult result;
  const JobSettings job = effective_job_settings_for_row(service, row);
  std::vector<NestingItem> items;
  std::map<std::string, const dtf::qtui::PreparationRow*> by_id;
  for (const dtf::qtui::PreparationRow* file : artwork_rows(service, row)) {
    const auto [w, h] = print_size_for_row(service, *file, false);
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *file);
    NestingItem item;
    item.id = file->id;
    item.title = file->title;
    item.source_path = meta != nullptr && !meta->path.empty() ? meta->path : file->subtitle;
    item.width_in = w;
    item.height_in = h;
    item.quantity = file->quantity;
    item.page_index = static_cast<std::int32_t>(file->page_index);
    item.page_count = static_cast<std::int32_t>(std::max<std::uint32_t>(file->page_count, 1));
    if (meta != nullptr) item.crop = meta->active_crop;
    items.push_back(std::move(item));
    by_id[file->id] = file;
  }
  NestingLayout layout;
  layout.sheet_width = job.sheet_width_in - job.sheet_margin_left_in - job.sheet_margin_right_in;
  layout.max_length = job.max_length_in;
  layout.gap = job.nesting_gap_in;
  layout.max_sheets = 40;
  // The same rows give the same layout: what the operator saw is ripped.
  layout.random_seed = 1;
  try {
    result.nesting = layout.calculate(items);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  const float width = std::max(job.sheet_width_in, 0.01f);
  for (Sheet& sheet : result.nesting.sheets) {
    place_sheet_content(sheet, job, width);
    result.sheet_lengths_in.push_back(sheet.used_length);
    dtf::qtui::PreviewSheet preview;
    preview.id = row.id + ":sheet:" + std::to_string(result.sheets.size() + 1);
    preview.title = row.title;
    preview.width_in = width;
    preview.height_in = sheet.used_length;
    for (const PlacedItem& placed : sheet.items) {
      const auto it = by_id.find(placed.source_id);
      preview.items.push_back(preview_item_for(placed, it == by_id.end() ? nullptr : it->second));
    }
    result.sheets.push_back(std::move(preview));
  }
  result.ok = true;
  return result;
}

void apply_nest_layout_summary_to_row(ProductQtRuntimeService& service, const std::string& row_id,
                                      const dtf::gui::QtNestingPreviewBuildResult& result) {
  dtf::qtui::PreparationRow* nest = find_preparation_row(service, row_id);
  if (nest == nullptr || nest->kind != "nest") return;
  const NestingUnplacedSummary summary = summarize_unplaced_instances(result.nesting);
  nest->unplaced_count = summary.unplaced_count;
  nest->unplaced_reason = summary.first_reason_by_file.empty() ? std::string()
                                                                : summary.first_reason_by_file.begin()->second;
  int files = 0;
  for (dtf::qtui::PreparationRow& file : service.workspace.rows) {
    if (file.kind != "nest_file" || file.parent_id != row_id) continue;
    ++files;
    const std::string source = nested_source_id_from_row_id(file.id, file.parent_id);
    const auto count = [&](const auto& map, auto fallback) {
      if (auto it = map.find(file.id); it != map.end()) return it->second;
      if (auto it = map.find(source); it != map.end()) return it->second;
      return fallback;
    };
    file.unplaced_count = count(summary.unplaced_by_file, 0);
    file.unplaced_reason = count(summary.first_reason_by_file, std::string());
  }
  std::string meta_line = std::to_string(files) + (files == 1 ? " file" : " files");
  if (!result.nesting.sheets.empty() && !result.sheet_lengths_in.empty()) {
    const float width = std::max(effective_job_settings_for_row(service, *nest).sheet_width_in, 0.01f);
    float longest = 0.0f;
    float sum = 0.0f;
    for (const float length : result.sheet_lengths_in) {
      if (!std::isfinite(length) || length <= 0.0f) continue;
      longest = std::max(longest, length);
      sum += length;
    }
    const float shown = result.sheet_lengths_in.size() == 1 ? result.sheet_lengths_in.front() : sum;
    if (std::isnormal(width) && width > 0.0f && longest > 0.0f) {
      const DisplayUnits units = display_units_from_string(service.config.settings.display_units);
      meta_line += " | " + format_size_pair_for_display(width, shown, units, display_length_decimals(units));
      if (result.sheet_lengths_in.size() >= 2) {
        meta_line += " | " + std::to_string(result.sheet_lengths_in.size()) + " sheets";
      }
    }
  }
  nest->size_text = meta_line;
}

bool apply_runtime_rip_sources_to_sheets(const ProductQtRuntimeService& service, std::vector<Sheet>& sheets,
                                         std::string& error, const ImageProcessingSettings&,
                                         const std::set<std::string>& alpha_omitted,
                                         const std::set<std::string>& bypassed) {
  error.clear();
  const bool alpha_on = service.config.image_processing.alpha_optimization_enabled;
  for (Sheet& sheet : sheets) {
    for (PlacedItem& item : sheet.items) {
      const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, item.source_id);
      if (row == nullptr) row = find_preparation_row_const(service, item.id);
      if (row == nullptr) {
        if (!alpha_on) continue;
        error = "Alpha optimization cannot resolve a layout source row.";
        return false;
      }
      const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
      if (meta == nullptr || !meta->valid) {
        if (!alpha_on) continue;
        error = "Alpha optimization is waiting for valid source metadata.";
        return false;
      }
      const bool original = alpha_omitted.count(row->id) != 0 || bypassed.count(row->id) != 0;
      const RuntimeRipSourceSelection selection = original ? original_rip_source_for_row(*row, meta)
                                                           : resolve_runtime_rip_source_for_row(service, *row, meta);
      if (!selection.error.empty()) {
        error = selection.error;
        return false;
      }
      if (selection.path.empty()) {
        error = "Selected RIP layout has no source path.";
        return false;
      }
      item.source_path = selection.path;
      item.preserve_source_alpha =
          original ? alpha_omitted.count(row->id) != 0
                   : service.workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, row->id);
      item.page_index = static_cast<std::int32_t>(selection.page_index);
      item.page_count = static_cast<std::int32_t>(std::max<std::uint32_t>(selection.page_count, 1));
      const bool keep_own = bypassed.count(row->id) != 0 && item.crop.width != 0 && item.crop.height != 0;
      if (!keep_own) item.crop = selection.crop;
    }
  }
  return true;
}

}  // namespace dtf::gui::runtime
