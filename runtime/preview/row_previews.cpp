#include "runtime/preview/row_previews.h"

#include <exception>
#include <filesystem>

#include "core/concurrency/thread_priority.h"
#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/preview/scaled_preview_decoding.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

ProductGuiDetailPreviewTaskResult decode_detail_preview(std::string path, std::uint32_t page) {
  dtf::ScopedBackgroundThreadPriority background;
  RuntimeThumbnailPreview preview =
      load_runtime_scaled_preview(path, page, kRuntimeDetailPreviewMaxShortSide, kRuntimeDetailPreviewMaxPixels,
                                  kRuntimeDetailPreviewMaxLongSide, "detail preview");
  return {std::move(preview.image), preview.valid};
}

RuntimeProcessedPreviewCompletion build_processed_preview(const std::string& source_path) {
  dtf::ScopedBackgroundThreadPriority background;
  RuntimeProcessedPreviewCompletion completion;
  RuntimeThumbnailPreview preview =
      load_runtime_scaled_preview(source_path, 0, kRuntimeDetailPreviewMaxShortSide, kRuntimeDetailPreviewMaxPixels,
                                  kRuntimeDetailPreviewMaxLongSide, "detail preview");
  if (preview.valid && preview.image.valid()) {
    const std::vector<std::uint8_t> rgba = preview_image_to_rgba_unpremultiplied(preview.image);
    const RuntimeAlphaDiagnostics d = runtime_analyze_alpha_diagnostics(rgba, preview.image.width, preview.image.height);
    completion.content_bounds = {static_cast<std::uint32_t>(d.content_x), static_cast<std::uint32_t>(d.content_y),
                                 static_cast<std::uint32_t>(d.content_width),
                                 static_cast<std::uint32_t>(d.content_height)};
    completion.image = std::move(preview.image);
    completion.ok = true;
  } else {
    completion.error =
        preview.error.empty() ? "The processed image could not be read for preview." : std::move(preview.error);
  }
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(75);
  return completion;
}

bool regular_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool runtime_preview_effects_active_for_row(const ProductQtRuntimeService& service,
                                            const dtf::qtui::PreparationRow& row) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta == nullptr || !meta->valid || meta->effects_unavailable) return false;
  const ProductGuiPreviewEffectActivationStore& on = service.workspace.effect_activation;
  return on.active(ProductGuiPreviewEffectKind::background_removal, row.id) ||
         on.active(ProductGuiPreviewEffectKind::halftone, row.id) ||
         on.active(ProductGuiPreviewEffectKind::knockout, row.id);
}

std::string authoritative_processed_source_cache_key_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta) {
  return "authoritative-source-v1\n" + processed_preview_effect_input_signature_for_row(service, row, meta) +
         "effects:" + std::to_string(runtime_preview_effect_signature(service, row.id));
}

const RuntimeAuthoritativeProcessedSource* authoritative_processed_source_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta) {
  const auto& sources = service.previews.processed.authoritative_sources;
  const auto it = sources.find(row.id);
  if (it == sources.end()) return nullptr;
  const RuntimeAuthoritativeProcessedSource& source = it->second;
  if (!source.written_to_disk || source.cache_path.empty() || source.crop.width == 0 || source.crop.height == 0 ||
      source.processed_width == 0 || source.processed_height == 0) {
    return nullptr;
  }
  if (source.source_key != authoritative_processed_source_cache_key_for_row(service, row, meta)) return nullptr;
  return regular_file(source.cache_path) ? &source : nullptr;
}

dtf::qtui::PreviewImage detail_preview_for_row(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                               const RuntimeFilePreviewMeta* meta) {
  const std::string key = detail_preview_cache_key_for_row(service, row, meta);
  const auto cached = service.previews.detail_cache.find(key);
  if (cached != service.previews.detail_cache.end() && cached->second.valid()) return cached->second;
  if (!service.previews.detail_tasks.contains(row.id)) {
    ProductGuiDetailPreviewTaskRequest request{key, row.id, runtime_preview_source_path(row, meta),
                                               meta ? meta->page_index : 0u};
    service.previews.detail_tasks.start(std::move(request), decode_detail_preview);
  }
  return {};
}

dtf::qtui::PreviewImage ai_upscale_preview_image_for_row(const ProductQtRuntimeService& service,
                                                         const std::string& row_id) {
  const auto it = service.workspace.ai_states.find(row_id);
  if (it == service.workspace.ai_states.end()) return {};
  const RuntimeAiUpscaleState& ai = it->second;
  if (!ai.active || ai.pending || !ai.preview.valid()) return {};
  return ai.preview;
}

void remember_last_processed_detail_preview_for_row(ProductQtRuntimeService& service, const std::string& row_id,
                                                    std::string key, const dtf::qtui::PreviewImage& image,
                                                    const ProductGuiSessionCrop* crop) {
  if (row_id.empty() || !image.valid()) return;
  RuntimeProcessedDetailPreviewFrame frame;
  frame.key = std::move(key);
  frame.image = image;
  if (crop != nullptr && crop->usable()) {
    frame.crop = *crop;
    frame.has_crop = true;
  }
  service.previews.processed.last_frames[row_id] = std::move(frame);
}

dtf::qtui::PreviewImage processed_detail_preview_for_row(ProductQtRuntimeService& service,
                                                         const dtf::qtui::PreparationRow& row,
                                                         const RuntimeFilePreviewMeta* meta) {
  if (!runtime_preview_effects_active_for_row(service, row)) {
    dtf::qtui::PreviewImage image = ai_upscale_preview_image_for_row(service, row.id);
    if (!image.valid()) image = detail_preview_for_row(service, row, meta);
    if (!image.valid()) image = row.thumbnail;
    if (image.valid()) remember_last_processed_detail_preview_for_row(service, row.id, {}, image, nullptr);
    return image;
  }
  std::string key;
  try {
    key = processed_detail_preview_cache_key_for_row(service, row, meta);
    ProductGuiProcessedArtifactStore& store = service.previews.processed;
    const auto cached = store.previews.find(key);
    if (cached != store.previews.end() && cached->second.valid()) {
      const auto crop = service.workspace.crops.crop(row.id);
      remember_last_processed_detail_preview_for_row(service, row.id, key, cached->second,
                                                     crop ? &*crop : nullptr);
      return cached->second;
    }
    if (store.failures.count(key) != 0) return {};
    const RuntimeAuthoritativeProcessedSource* source = authoritative_processed_source_for_row(service, row, meta);
    if (source == nullptr) return {};
    if (service.previews.processed_tasks.contains(key)) return {};
    if (!service.workers.processed_previews) throw std::runtime_error("ThreadPool stopped");
    std::future<RuntimeProcessedPreviewCompletion> future =
        service.workers.processed_previews->submit(build_processed_preview, source->cache_path);
    service.previews.processed_tasks.add(key, row.id, std::move(future));
  } catch (const std::exception& e) {
    record_runtime_processed_preview_failure(service, key, row.id,
                                             std::string("Processed preview could not start: ") + e.what());
  } catch (...) {
    record_runtime_processed_preview_failure(service, key, row.id, "Processed preview could not start.");
  }
  return {};
}

const RuntimeAuthoritativeProcessedSource* authoritative_processed_preview_source_for_row(
    const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta) {
  if (const RuntimeAuthoritativeProcessedSource* on_disk = authoritative_processed_source_for_row(service, row, meta)) {
    return on_disk;
  }
  const auto& sources = service.previews.processed.authoritative_sources;
  const auto it = sources.find(row.id);
  if (it == sources.end()) return nullptr;
  const RuntimeAuthoritativeProcessedSource& source = it->second;
  const bool in_memory = !source.written_to_disk && !source.source_key.empty() && !source.cache_path.empty() &&
                         source.crop.width != 0 && source.crop.height != 0 && source.processed_width != 0 &&
                         source.processed_height != 0 && source.rgba &&
                         source.rgba->size() ==
                             static_cast<std::uint64_t>(source.processed_width) * source.processed_height * 4;
  if (!in_memory) return nullptr;
  return source.source_key == authoritative_processed_source_cache_key_for_row(service, row, meta) ? &source : nullptr;
}

dtf::qtui::PreviewImage processed_thumbnail_for_row(const ProductQtRuntimeService& service,
                                                    const dtf::qtui::PreparationRow& row) {
  if (!runtime_preview_effects_active_for_row(service, row)) return row.thumbnail;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta == nullptr || !meta->valid) return {};
  const RuntimeAuthoritativeProcessedSource* source = authoritative_processed_preview_source_for_row(service, row, meta);
  if (source != nullptr && source->thumbnail.valid()) return source->thumbnail;
  return {};
}

}  // namespace dtf::gui::runtime
