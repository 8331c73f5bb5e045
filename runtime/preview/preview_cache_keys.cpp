#include "runtime/preview/preview_cache_keys.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/foundation/fnv1a.h"
#include "runtime/import/import_commands.h"
#include "runtime/preview/preview_pixels.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

// Folds one 64-bit value, byte by byte, into an FNV-1a state.
class SignatureFold {
 public:
  void add(std::uint64_t value) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    state_ = dtf::fnv1a64_update(state_, bytes, sizeof bytes);
  }
  // Settings are floats: a thousandth is finer than any control moves them.
  void add_real(float value) { add(static_cast<std::uint64_t>(std::llround(static_cast<double>(value) * 1000.0))); }
  void add_text(const std::string& text) { add(dtf::fnv1a64(text)); }
  void add_bytes(const std::vector<std::uint8_t>& bytes) {
    state_ = dtf::fnv1a64_update(state_, bytes.data(), bytes.size());
  }
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0;
};

std::string original_block(const std::string& path, const RuntimeFilePreviewMeta* meta) {
  std::ostringstream out;
  out << "original\n"
      << path << "\n"
      << (meta ? meta->page_index : 0u) << "\n"
      << runtime_archive_fingerprint(path) << "\n"
      << (meta ? meta->width : 0u) << "x" << (meta ? meta->height : 0u) << "\n";
  return out.str();
}

const RuntimeAiUpscaleState* ai_state_of(const ProductQtRuntimeService& service, const std::string& row_id) {
  const auto it = service.workspace.ai_states.find(row_id);
  return it == service.workspace.ai_states.end() ? nullptr : &it->second;
}

}  // namespace

std::string runtime_preview_source_path(const dtf::qtui::PreparationRow& row, const RuntimeFilePreviewMeta* meta) {
  if (meta != nullptr && !meta->path.empty()) return meta->path;
  return !row.thumbnail_path.empty() ? row.thumbnail_path : row.subtitle;
}

std::string detail_preview_cache_key_for_row(const ProductQtRuntimeService&, const dtf::qtui::PreparationRow& row,
                                             const RuntimeFilePreviewMeta* meta) {
  const std::string path = runtime_preview_source_path(row, meta);
  std::ostringstream key;
  key << row.id << "\n"
      << path << "\n"
      << (meta ? meta->page_index : 0u) << "\n"
      << runtime_archive_fingerprint(path) << "\n"
      << kRuntimeDetailPreviewMaxShortSide << "\n"
      << kRuntimeDetailPreviewMaxPixels << "\n"
      << kRuntimeDetailPreviewMaxLongSide;
  return key.str();
}

std::string processed_detail_preview_cache_key_for_row(const ProductQtRuntimeService& service,
                                                       const dtf::qtui::PreparationRow& row,
                                                       const RuntimeFilePreviewMeta* meta) {
  return detail_preview_cache_key_for_row(service, row, meta) + "\n" + kRuntimeProcessedPreviewKeyVersion +
         "\nprocessed_input:" + processed_preview_effect_input_signature_for_row(service, row, meta) +
         "\nprocessed:" + std::to_string(runtime_preview_effect_signature(service, row.id));
}

std::string processed_preview_effect_input_signature_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta) {
  const std::string path = runtime_preview_source_path(row, meta);
  const RuntimeAiUpscaleState* ai = ai_state_of(service, row.id);
  const bool ai_switched_on =
      service.workspace.effect_activation.active(ProductGuiPreviewEffectKind::ai_upscale, row.id);
  if (ai == nullptr || (!ai->active && !ai_switched_on)) return original_block(path, meta);

  const bool image_valid = ai->preview.valid();
  std::ostringstream out;
  out << "ai\n"
      << "generation:" << ai->revision << "\n"
      << "output:" << ai->output_path << "\n"
      << "loading:" << (ai->pending ? 1 : 0) << "\n"
      << "valid:" << (image_valid ? 1 : 0) << "\n";
  if (ai->active && !ai->pending && image_valid && !ai->output_path.empty()) {
    out << "ready-source\n";
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    if (runtime_file_disk_identity_for_cache(ai->output_path, size, written)) {
      out << size << "\n" << written << "\n";
    } else {
      out << "missing\n";
    }
    out << ai->preview.width << "x" << ai->preview.height << "\n";
  } else {
    out << "fallback-source\n" << original_block(path, meta);
  }
  return out.str();
}

bool runtime_file_disk_identity_for_cache(const std::string& path, std::uint64_t& size, std::uint64_t& write_time) {
  try {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    size = static_cast<std::uint64_t>(bytes);
    write_time = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count());
    return true;
  } catch (...) {
    return false;
  }
}

void ProductGuiProcessedArtifactStore::record_failure(const std::string& key, const std::string& row_id,
                                                      std::string message) {
  if (key.empty() || row_id.empty()) return;
  if (failures.size() >= kRuntimeProcessedPreviewFailureLimit && failures.count(key) == 0) failures.clear();
  if (message.empty()) message = "Processed preview failed.";
  failures[key] = RuntimeProcessedPreviewFailure{row_id, std::move(message), false};
}

void record_runtime_processed_preview_failure(ProductQtRuntimeService& service, const std::string& key,
                                              const std::string& row_id, std::string message) {
  service.previews.processed.record_failure(key, row_id, std::move(message));
}

std::uint64_t runtime_preview_effect_signature(const ProductQtRuntimeService& service, const std::string& row_id) {
  SignatureFold h;
  const ProductGuiPreviewEffectActivationStore& on = service.workspace.effect_activation;
  if (on.active(ProductGuiPreviewEffectKind::ai_upscale, row_id)) h.add(0xA11);
  if (on.active(ProductGuiPreviewEffectKind::background_removal, row_id)) h.add(0xB6);
  if (on.active(ProductGuiPreviewEffectKind::halftone, row_id)) h.add(0xA17);
  if (on.active(ProductGuiPreviewEffectKind::knockout, row_id)) h.add(0xC01);

  const auto found = service.workspace.effect_states.find(row_id);
  const ProductGuiSessionEffectState state =
      found != service.workspace.effect_states.end() ? found->second : default_preview_effect_state(service);
  h.add(state.halftone_setting_enabled);
  h.add(state.knockout_setting_enabled);
  h.add(state.background_setting_enabled);

  const ImageProcessingSettings ip = normalize_image_processing_settings(state.image_processing);
  h.add(static_cast<std::uint64_t>(ip.halftone_pattern));
  h.add_real(ip.halftone_cell_px);
  h.add_real(ip.halftone_angle_degrees);
  h.add(ip.halftone_from_center);
  h.add_real(ip.halftone_wave_amplitude_px);
  h.add_real(ip.halftone_wave_length_px);
  h.add_real(ip.halftone_wave_phase_degrees);
  h.add(ip.knockout_color_rgb);
  h.add_real(ip.knockout_tolerance_pct);
  h.add_real(ip.knockout_softness_pct);

  const BackgroundRemovalOptions br = normalize_background_removal_options(state.background_removal);
  h.add(static_cast<std::uint64_t>(br.method));
  h.add(static_cast<std::uint64_t>(br.alpha_mode));
  h.add(static_cast<std::uint64_t>(br.background_sample_mode));
  h.add_real(br.tolerance);
  h.add_real(br.ai_threshold);
  h.add_real(br.min_edge_opacity);
  h.add(static_cast<std::uint64_t>(std::max(0, br.edge_choke_px)));
  h.add(br.auto_tolerance);
  h.add(br.remove_interior_background_holes);
  h.add(br.remove_tiny_specks);
  h.add(br.fill_tiny_holes);
  h.add(br.keep_largest_object_only);
  h.add(br.has_manual_background_color);
  h.add(br.manual_background_color.r * 65536u + br.manual_background_color.g * 256u + br.manual_background_color.b);
  h.add(br.hint_mask_width);
  h.add(br.hint_mask_height);

  h.add(state.background_hint_revision);
  h.add(br.hint_mask.size());
  h.add_bytes(br.hint_mask);
  h.add_text(br.ai_model_path);
  h.add_text(br.preferred_device);

  if (const RuntimeAiUpscaleState* ai = ai_state_of(service, row_id)) {
    h.add(ai->revision);
    h.add_text(ai->output_path);
    h.add(ai->active);
  }
  return h.value();
}

}  // namespace dtf::gui::runtime
