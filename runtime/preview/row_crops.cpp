#include "runtime/preview/row_crops.h"

#include "rip/annotations/sheet_annotations.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_metadata_probe.h"

namespace dtf::gui::runtime {

SourceCropRect display_crop_for_row_bitmap(const ProductQtRuntimeService& service,
                                           const dtf::qtui::PreparationRow& row, std::uint32_t width,
                                           std::uint32_t height, const RuntimeFilePreviewMeta* meta) {
  if (const auto stored = service.workspace.crops.crop(row.id); stored && stored->usable()) {
    const SourceCropRect crop{stored->x, stored->y, stored->width, stored->height};
    if (stored->image_width == width && stored->image_height == height) {
      return runtime_normalized_bitmap_crop(width, height, crop);
    }
    const SourceCropRect scaled =
        runtime_scale_crop_to_bitmap(crop, stored->image_width, stored->image_height, width, height);
    if (scaled.width != 0 && scaled.height != 0) return runtime_normalized_bitmap_crop(width, height, scaled);
  }
  if (meta != nullptr && meta->valid && meta->active_crop.width != 0 && meta->active_crop.height != 0) {
    const SourceCropRect scaled = runtime_scale_crop_to_bitmap(meta->active_crop, meta->width, meta->height, width, height);
    if (scaled.width != 0 && scaled.height != 0) return runtime_normalized_bitmap_crop(width, height, scaled);
  }
  return runtime_normalized_bitmap_crop(width, height, {});
}

SourceCropRect runtime_source_crop_for_effect_input(const ProductQtRuntimeService& service,
                                                    const RuntimeFilePreviewMeta& meta,
                                                    const RuntimeEffectInputSource& input) {
  const SourceCropRect& crop = meta.active_crop;
  if (crop.width == 0 || crop.height == 0) return {};
  if (!input.uses_ai_output) return crop;
  const RuntimeFilePreviewMeta probed = runtime_probe_file_preview_meta(input.path, 0, service.config.image_processing);
  if (probed.valid && probed.width != 0 && probed.height != 0 && meta.width != 0 && meta.height != 0) {
    const SourceCropRect scaled = runtime_scale_crop_to_bitmap(crop, meta.width, meta.height, probed.width, probed.height);
    if (scaled.width != 0 && scaled.height != 0) return scaled;
  }
  return crop;
}

std::string runtime_annotation_sheet_label_for_file_row(const dtf::qtui::PreparationRow& row) {
  std::string label = dtf::sheet_annotation_stem_label(row.title);
  if (!label.empty()) return label;
  const std::string& path = !row.thumbnail_path.empty() ? row.thumbnail_path : row.subtitle;
  label = dtf::sheet_annotation_stem_label(path);
  return label.empty() ? row.title : label;
}

void runtime_attach_sheet_annotation_labels(dtf::qtui::PreviewSheet& preview_sheet, const dtf::Sheet& sheet,
                                            const dtf::SheetAnnotationSettings& settings, float scale) {
  const std::vector<dtf::SheetAnnotationLabel> labels = dtf::build_sheet_annotation_labels(sheet, settings, scale);
  preview_sheet.labels.reserve(preview_sheet.labels.size() + labels.size());
  for (const dtf::SheetAnnotationLabel& in : labels) {
    dtf::qtui::PreviewSheetLabel out;
    out.text = in.text;
    out.logo_path = in.logo_path;
    out.data_matrix_size_modules = in.data_matrix_size_modules;
    out.data_matrix_modules = in.data_matrix_modules;
    out.x_in = in.x_in;
    out.y_in = in.y_in;
    out.width_in = in.width_in;
    out.height_in = in.height_in;
    out.font_height_in = in.font_height_in;
    out.logo_height_in = in.logo_height_in;
    out.color_rgb = in.color_rgb;
    out.font_family = in.font_family;
    out.bold = in.bold;
    out.italic = in.italic;
    out.underline = in.underline;
    out.has_logo = in.has_logo;
    preview_sheet.labels.push_back(std::move(out));
  }
}

std::string product_gui_rgb_source_rejection_message(const std::string& file, UiLanguage language) {
  const std::string text = ui_text(UiTextKey::RipRgbExtraChannelsUnsupported, language);
  static const std::string marker = "{file}";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
    out.append(text, from, at - from);
    out += file;  // never rescanned: a name holding the marker stays literal
    from = at + marker.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace dtf::gui::runtime
