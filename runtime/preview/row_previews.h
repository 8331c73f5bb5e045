#pragma once

// The detail and processed previews of one preparation row. Every call
// answers from the caches at once or starts the build and answers with an
// empty image; the snapshot poll stores finished builds. GUI thread.

#include <string>

#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/preview/processed_artifact_store.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::PreviewImage detail_preview_for_row(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                               const RuntimeFilePreviewMeta* meta);
// Without active effects the best plain image (AI upscale, detail preview,
// thumbnail); with them the effect-processed image of the row's
// authoritative processed source.
dtf::qtui::PreviewImage processed_detail_preview_for_row(ProductQtRuntimeService& service,
                                                         const dtf::qtui::PreparationRow& row,
                                                         const RuntimeFilePreviewMeta* meta);
// `crop` may be null; it is kept only when all four of its sizes are set.
void remember_last_processed_detail_preview_for_row(ProductQtRuntimeService& service, const std::string& row_id,
                                                    std::string key, const dtf::qtui::PreviewImage& image,
                                                    const ProductGuiSessionCrop* crop);
// The stored source under the current key with its file on disk, else one
// whose pixels are still only in memory; null otherwise.
const RuntimeAuthoritativeProcessedSource* authoritative_processed_preview_source_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta);
dtf::qtui::PreviewImage processed_thumbnail_for_row(const ProductQtRuntimeService& service,
                                                    const dtf::qtui::PreparationRow& row);
dtf::qtui::PreviewImage ai_upscale_preview_image_for_row(const ProductQtRuntimeService& service,
                                                         const std::string& row_id);

// Valid metadata that takes effects, and background removal, halftone or
// knockout switched on.
bool runtime_preview_effects_active_for_row(const ProductQtRuntimeService& service,
                                            const dtf::qtui::PreparationRow& row);
// The key a row's authoritative processed source is made for: its effect
// input and its effect settings.
std::string authoritative_processed_source_cache_key_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta);
// The stored source under the current key whose file exists on disk.
const RuntimeAuthoritativeProcessedSource* authoritative_processed_source_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta);

}  // namespace dtf::gui::runtime
