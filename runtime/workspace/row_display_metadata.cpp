#include "runtime/workspace/row_display_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/display_units.h"
#include "core/foundation/number_text.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/effective_job_settings.h"
#include "runtime/workspace/row_ai_crop_state.h"

namespace dtf::gui::runtime {
namespace {

bool is_file_row(const dtf::qtui::PreparationRow& row) { return row.kind == "file" || row.kind == "nest_file"; }

bool positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

// Relative error of a DPI computed from single-precision sizes.
constexpr double kDpiRoundingSlack = 1e-6;

const RuntimeFilePreviewMeta* loaded_meta(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  return meta != nullptr && meta->valid ? meta : nullptr;
}

std::optional<ProductGuiSessionCrop> usable_processed_crop(const ProductQtRuntimeService& service,
                                                           const std::string& row_id) {
  std::optional<ProductGuiSessionCrop> crop = service.workspace.crops.crop(row_id);
  if (crop && !crop->usable()) crop.reset();
  return crop;
}

std::string units_text(double width_in, double height_in, const std::string& unit_token) {
  const DisplayUnits units = display_units_from_string(unit_token);
  return format_size_pair_for_display(width_in, height_in, units, display_length_decimals(units));
}

const std::string& display_units_token(const ProductQtRuntimeService& service) {
  return service.config.settings.display_units;
}

}  // namespace

std::pair<float, float> print_size_for_row(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                           bool ignore_crop) {
  if (const std::pair<double, double>* size = service.workspace.overrides.size_override(row.id)) {
    if (size->first > 0.0 && size->second > 0.0) {
      return {static_cast<float>(size->first), static_cast<float>(size->second)};
    }
  }
  return intrinsic_print_size_for_row(service, row, ignore_crop);
}

std::pair<float, float> intrinsic_print_size_for_row(const ProductQtRuntimeService& service,
                                                     const dtf::qtui::PreparationRow& row, bool ignore_crop) {
  std::optional<ProductGuiSessionCrop> crop;
  if (!ignore_crop) crop = usable_processed_crop(service, row.id);
  if (const RuntimeFilePreviewMeta* meta = loaded_meta(service, row)) {
    if (crop) {
      const float width = meta->width != 0 ? static_cast<float>(meta->width) / meta->dpi_x : meta->print_width_in;
      const float height = meta->height != 0 ? static_cast<float>(meta->height) / meta->dpi_y : meta->print_height_in;
      if (width > 0.0f && height > 0.0f) {
        return {width * static_cast<float>(crop->width) / static_cast<float>(crop->image_width),
                height * static_cast<float>(crop->height) / static_cast<float>(crop->image_height)};
      }
      return {width, height};
    }
    return {meta->print_width_in, meta->print_height_in};
  }
  const float width = row.thumbnail_height > 0
                          ? 4.0f * static_cast<float>(row.thumbnail_width) / static_cast<float>(row.thumbnail_height)
                          : 4.0f;
  return {std::max(width, 1.0f), 4.0f};
}

void refresh_runtime_row_display_metadata(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row) {
  if (!is_file_row(row)) return;
  if (loaded_meta(service, row) != nullptr) {
    const auto [width, height] = print_size_for_row(service, row, false);
    if (width > 0.0f && height > 0.0f) row.size_text = runtime_size_text(width, height, display_units_token(service));
  }
  refresh_runtime_row_fit_badge(service, row);
  refresh_runtime_row_dpi_badge(service, row);
}

void refresh_runtime_row_fit_badge(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row) {
  if (!is_file_row(row)) return;
  const auto [w, h] = print_size_for_row(service, row, false);
  float sheet = effective_job_settings_for_row(service, row).sheet_width_in;
  if (std::isnan(sheet) || sheet < 0.01f) sheet = 0.01f;
  row.fit_error = std::isfinite(w) && std::isfinite(h) && std::isfinite(sheet) && w > 0.0f && h > 0.0f &&
                  w > sheet + 0.01f && h > sheet + 0.01f;
}

void refresh_runtime_row_dpi_badge(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row) {
  const RuntimeFilePreviewMeta* meta = loaded_meta(service, row);
  if (meta == nullptr) {
    row.dpi_text.clear();
    row.dpi_tone.clear();
    return;
  }
  double pixels_w = meta->width;
  double pixels_h = meta->height;
  double dpi_x = meta->dpi_x;
  double dpi_y = meta->dpi_y;
  const RuntimeAiUpscaleState ai = preview_ai_state_for_row_const(service, row.id);
  if (ai.usable() && pixels_w != 0.0 && pixels_h != 0.0) {
    dpi_y = ai.preview.height / pixels_h * dpi_y;
    pixels_h = ai.preview.height;
    dpi_x = ai.preview.width / pixels_w * dpi_x;
    pixels_w = ai.preview.width;
  }
  double dpi = std::min(dpi_x, dpi_y);
  const auto [w, h] = print_size_for_row(service, row, false);
  if (w > 0.0f && h > 0.0f) {
    double content_w = pixels_w;
    double content_h = pixels_h;
    if (std::optional<ProductGuiSessionCrop> crop = usable_processed_crop(service, row.id)) {
      content_w = crop->width;
      content_h = crop->height;
    } else if (meta->active_crop.width != 0 && meta->active_crop.height != 0) {
      content_w = meta->active_crop.width;
      content_h = meta->active_crop.height;
      // The crop was found in the source's pixels; an upscaled bitmap
      // scales it with its own size.
      if (meta->width != 0 && meta->height != 0 && (pixels_w != meta->width || pixels_h != meta->height)) {
        content_w = content_w * pixels_w / meta->width;
        content_h = content_h * pixels_h / meta->height;
      }
    }
    if (content_w == 0.0 || content_h == 0.0) {
      content_w = pixels_w;
      content_h = pixels_h;
    }
    const double effective = std::min(content_w / w, content_h / h);
    if (positive_finite(effective)) dpi = effective;
  }
  if (!positive_finite(dpi)) {
    row.dpi_text.clear();
    row.dpi_tone.clear();
    return;
  }
  // A 300 dpi source whose size went through single precision reads back
  // as 299.99998 dpi; it is 300 dpi for the badge.
  if (dpi < 300.0 && dpi >= 300.0 * (1.0 - kDpiRoundingSlack)) dpi = 300.0;
  const double rounded = std::round(dpi);
  row.dpi_text = dpi >= 300.0 ? "300+" : std::to_string(static_cast<long long>(std::max(rounded, 1.0))) + " dpi";
  double tone = dpi;
  if (rounded >= 300.0) {
    tone = 300.0;
  } else if (rounded >= 150.0) {
    tone = std::max(dpi, 150.0);
  } else if (rounded >= 72.0) {
    tone = std::max(dpi, 72.0);
  }
  // The window reads this number back: written with '.' whatever the locale.
  row.dpi_tone = "dpi:" + format_c_fixed(tone, 6);
}

void apply_meta_to_runtime_row(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row,
                               const RuntimeFilePreviewMeta& meta, bool refresh_size_text) {
  if (!meta.valid) return;
  row.page_index = meta.page_index;
  row.page_count = meta.page_count;
  if (!row.crop_margin_detected) row.crop_margin_detected = meta.active_crop.width != 0 && meta.active_crop.height != 0;
  if (refresh_size_text) {
    refresh_runtime_row_display_metadata(service, row);
  } else {
    refresh_runtime_row_fit_badge(service, row);
    refresh_runtime_row_dpi_badge(service, row);
  }
}

std::string runtime_size_text(double width_in, double height_in, const std::string& unit_token) {
  return units_text(width_in, height_in, unit_token);
}

std::string runtime_rip_output_print_size_detail(const std::vector<dtf::qtui::PreviewSheet>& sheets,
                                                 const std::string& unit_token) {
  double widest = 0.0;
  double tallest = 0.0;
  double total_height = 0.0;
  for (const dtf::qtui::PreviewSheet& sheet : sheets) {
    if (positive_finite(sheet.width_in)) widest = std::max(widest, sheet.width_in);
    if (positive_finite(sheet.height_in)) {
      tallest = std::max(tallest, sheet.height_in);
      total_height += sheet.height_in;
    }
  }
  if (!(widest > 0.0) || !(tallest > 0.0)) return {};
  const double height = sheets.size() == 1 ? sheets.front().height_in : total_height;
  std::string text = units_text(static_cast<float>(widest), static_cast<float>(height), unit_token);
  if (sheets.size() >= 2) text = std::to_string(sheets.size()) + " sheets | " + text;
  return text;
}

}  // namespace dtf::gui::runtime
