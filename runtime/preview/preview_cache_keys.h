#pragma once

// The text keys a row's previews are cached under. They change exactly
// when the pixels would: another file version, page or decode limits for
// the detail preview; in addition another effect input (original file or
// AI-upscaled copy) or other effect settings for the processed preview.
// A row's crop and print size are not in them: those are applied when the
// preview is drawn. GUI thread.

#include <cstdint>
#include <string>

#include "runtime/contract/preparation_row.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The processed key's version line: change it whenever the way processed
// previews are made changes, so older cached ones stop matching.
inline constexpr const char* kRuntimeProcessedPreviewKeyVersion = "authoritative-effect-view-v1";

// The metadata's path, else the row's own source path.
std::string runtime_preview_source_path(const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta);

std::string detail_preview_cache_key_for_row(const ProductQtRuntimeService& service,
                                             const dtf::qtui::PreparationRow& row,
                                             const RuntimeFilePreviewMeta* meta);
std::string processed_detail_preview_cache_key_for_row(const ProductQtRuntimeService& service,
                                                       const dtf::qtui::PreparationRow& row,
                                                       const RuntimeFilePreviewMeta* meta);
// Which pixels the effects read: the original page, or the AI-upscaled
// copy once it is ready (with the copy's size and disk identity).
std::string processed_preview_effect_input_signature_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta);
// Size and last-write time; false (outputs untouched) when either fails.
bool runtime_file_disk_identity_for_cache(const std::string& path, std::uint64_t& size, std::uint64_t& write_time);
void record_runtime_processed_preview_failure(ProductQtRuntimeService& service, const std::string& key,
                                              const std::string& row_id, std::string message);
// Everything that shapes the row's processed pixels: which effects are on,
// their settings, the background hints and the AI-upscale state. Equal
// states give equal values.
std::uint64_t runtime_preview_effect_signature(const ProductQtRuntimeService& service, const std::string& row_id);

}  // namespace dtf::gui::runtime
