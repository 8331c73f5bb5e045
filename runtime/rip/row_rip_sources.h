#pragma once

// Which image of a preparation row the RIP reads (the original, cropped to
// Auto Crop; the AI-upscaled copy; or the processed-effect image), and the
// checks a row passes before it may become a RIP job: metadata known,
// Auto Crop of processed pixels finished, sources present and unchanged.

#include <cstdint>
#include <set>
#include <string>

#include "core/types/source_crop_rect.h"
#include "runtime/contract/preparation_row.h"
#include "runtime/preview/processed_source_result.h"
#include "runtime/preview/row_crops.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/session_effect_state.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeRipSourceSelection {
  std::string path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  SourceCropRect crop;
  bool ai_upscaled = false;
  bool effects_active = false;
  bool processed = false;
  std::string error;  // empty when usable
};

// `meta` may be null.
RuntimeRipSourceSelection original_rip_source_for_row(const dtf::qtui::PreparationRow& row,
                                                      const RuntimeFilePreviewMeta* meta);
RuntimeEffectInputSource runtime_effect_input_source_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta);
RuntimeRipSourceSelection resolve_runtime_rip_source_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta);

ProductGuiSessionEffectState preview_effect_state_for_row_const(const ProductQtRuntimeService& service,
                                                                const std::string& row_id);

// Auto Crop of processed pixels applies to the row (effects active and the
// crop switched on for it).
bool processed_effect_crop_required_for_row(const ProductQtRuntimeService& service, const std::string& row_id);
bool preview_effect_processed_crop_enabled_for_row(const ProductQtRuntimeService& service, const std::string& row_id);
// True when no crop is needed or a finished one is stored; otherwise false
// with the reason ("still preparing", the analysis error).
bool processed_effect_crop_ready_for_output(const ProductQtRuntimeService& service, const std::string& row_id,
                                            std::string& error);
// Stores a finished analysis (crop badge and size text refreshed); false
// with the error marked when it cannot be used.
bool complete_processed_effect_crop_from_result(ProductQtRuntimeService& service, const std::string& row_id,
                                                const RuntimeProcessedCropAnalysisResult& result);
// Remembers the row's Auto Crop failure; logged and shown once per text.
void mark_processed_effect_crop_error(ProductQtRuntimeService& service, const std::string& row_id, std::string text);

// The row checks; each clears its texts first and answers true when the
// row may go on.
bool ensure_runtime_file_meta_for_row(ProductQtRuntimeService& service, const std::string& row_id, std::string& error);
bool validate_processed_effect_crops_ready_for_rip_row(const ProductQtRuntimeService& service,
                                                       const dtf::qtui::PreparationRow& row, std::string& error,
                                                       const std::set<std::string>& bypassed);
bool validate_runtime_rip_sources_for_row(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                          std::string& message, std::string& code);

}  // namespace dtf::gui::runtime
