#pragma once

// What a file row shows about its size: the print-size caption in the
// display unit, whether it fits the film, and the DPI badge that says how
// sharp it prints at that size. Derived from the row's metadata, its size
// override, its processed crop and its AI-upscale preview. GUI thread only.

#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Inches; (0, 0) or negative values mean unknown. The size override wins.
std::pair<float, float> print_size_for_row(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                           bool ignore_crop);
// The same without the size override; an unprobed row is 4 in tall with its
// thumbnail's aspect ratio (at least 1 in wide).
std::pair<float, float> intrinsic_print_size_for_row(const ProductQtRuntimeService& service,
                                                     const dtf::qtui::PreparationRow& row, bool ignore_crop);
// File and nested-file rows: size text (when the metadata is loaded), then
// the fit and DPI badges.
void refresh_runtime_row_display_metadata(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row);
// Wider than the film (plus 0.01 in) in both orientations.
void refresh_runtime_row_fit_badge(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row);
// "300+" or "<n> dpi", and the tone "dpi:<value with six decimals>"; both
// empty without loaded metadata.
void refresh_runtime_row_dpi_badge(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row);
// Transfers freshly probed metadata onto the row (nothing for invalid
// metadata): pages, the crop badge, the badges and, when asked, the size
// caption.
void apply_meta_to_runtime_row(const ProductQtRuntimeService& service, dtf::qtui::PreparationRow& row,
                               const RuntimeFilePreviewMeta& meta, bool refresh_size_text);

// The pair in the unit the token names, with that unit's decimals.
std::string runtime_size_text(double width_in, double height_in, const std::string& unit_token);
// The widest sheet by the single sheet's height or the film used by all,
// prefixed "<n> sheets | " for several; empty without a positive size.
std::string runtime_rip_output_print_size_detail(const std::vector<dtf::qtui::PreviewSheet>& sheets,
                                                 const std::string& unit_token);

}  // namespace dtf::gui::runtime
