#pragma once

// A row's crop in the pixels of another bitmap (a preview, an AI-upscaled
// image, an effect input), the name a file row carries on sheet labels, a
// nested sheet's annotation labels as preview labels, and the message for
// sources whose White or extra channels effects cannot keep.

#include <string>

#include "core/types/sheet.h"
#include "core/types/source_crop_rect.h"
#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/workspace/file_preview_meta.h"
#include "settings/document/sheet_annotation_settings.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The pixels the row's effects read.
struct RuntimeEffectInputSource {
  std::string path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  bool uses_ai_output = false;  // the path is the AI-upscaled copy
  bool ai_requested = false;
  bool ai_loading = false;
};

// The processed-effect crop when one was measured, else the source's active
// crop, scaled to the bitmap; the whole bitmap when there is none. `meta`
// may be null.
SourceCropRect display_crop_for_row_bitmap(const ProductQtRuntimeService& service,
                                           const dtf::qtui::PreparationRow& row, std::uint32_t width,
                                           std::uint32_t height, const RuntimeFilePreviewMeta* meta);
// The active crop, scaled onto an AI-upscaled input when the effects read
// that one.
SourceCropRect runtime_source_crop_for_effect_input(const ProductQtRuntimeService& service,
                                                    const RuntimeFilePreviewMeta& meta,
                                                    const RuntimeEffectInputSource& input);
std::string runtime_annotation_sheet_label_for_file_row(const dtf::qtui::PreparationRow& row);
void runtime_attach_sheet_annotation_labels(dtf::qtui::PreviewSheet& preview_sheet, const dtf::Sheet& sheet,
                                            const dtf::SheetAnnotationSettings& settings, float scale);
std::string product_gui_rgb_source_rejection_message(const std::string& file, UiLanguage language);

}  // namespace dtf::gui::runtime
