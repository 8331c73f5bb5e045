#include "runtime/preview/ai_upscale_preview_tasks.h"

#include <exception>

#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_polls.h"
#include "runtime/preview/scaled_preview_decoding.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/deferred_source_removals.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_actions.h"

namespace dtf::gui::runtime {
namespace {

bool cancelled(const std::shared_ptr<std::atomic<bool>>& flag) {
  return flag && flag->load(std::memory_order_acquire);
}

void run_and_decode(RuntimeAiUpscaleCompletion& done, const std::string& source_path,
                    const ImageProcessingSettings& settings, std::uint32_t source_width, std::uint32_t source_height,
                    const std::string& model, std::int32_t scale, const std::shared_ptr<std::atomic<bool>>& cancel) {
  if (!done.from_cache) {
    dtf::AiUpscaleRunRequest request;
    request.input_path = source_path;
    request.output_path = done.output_path;
    request.settings = settings;
    request.known_source_width = source_width;
    request.known_source_height = source_height;
    request.model = model;
    request.scale = scale;
    request.runtime = dtf::ai_upscale_discover_runtime();
    request.cancel_requested = [cancel] { return cancelled(cancel); };
    done.run = dtf::ai_upscale_run(request);
    if (!done.run.ok) {
      done.error = done.run.cancelled ? "AI upscale cancelled."
                                      : (!done.run.message.empty() ? done.run.message : "AI upscale failed.");
      return;
    }
  } else {
    done.run.ok = true;
  }
  if (cancelled(cancel)) {
    done.error = "AI upscale cancelled.";
    return;
  }
  RuntimeThumbnailPreview preview =
      load_runtime_scaled_preview(done.output_path, 0, kRuntimeDetailPreviewMaxShortSide,
                                  kRuntimeDetailPreviewMaxPixels, kRuntimeDetailPreviewMaxLongSide, "detail preview");
  if (preview.valid && preview.image.valid()) {
    done.preview = std::move(preview.image);
    done.image_ready = true;
  } else {
    done.error = preview.error.empty() ? "cannot render AI-upscaled preview" : preview.error;
  }
}

}  // namespace

RuntimeAiUpscaleCompletion run_ai_upscale_preview_task(const std::string& source_path, const std::string& output_path,
                                                       const ImageProcessingSettings& settings,
                                                       std::uint32_t source_width, std::uint32_t source_height,
                                                       const std::string& model, std::int32_t scale,
                                                       std::uint64_t revision, bool from_cache,
                                                       std::shared_ptr<std::atomic<bool>> cancel) {
  RuntimeAiUpscaleCompletion done;
  done.revision = revision;
  done.output_path = output_path;
  done.from_cache = from_cache;
  if (cancelled(cancel)) {
    done.error = "AI upscale cancelled.";
    return done;
  }
  try {
    run_and_decode(done, source_path, settings, source_width, source_height, model, scale, cancel);
  } catch (const std::exception& e) {
    done.error = e.what();
  } catch (...) {
    done.error = "unknown AI upscale preview error";
  }
  return done;
}

dtf::qtui::CommandResult runtime_preview_ai_failed(ProductQtRuntimeService& service, const std::string& row_id,
                                                   RuntimeAiUpscaleState& state, const std::string& message,
                                                   const std::string& code) {
  state.active = false;
  state.pending = false;
  ++state.revision;
  state.error = message;
  state.output_path.clear();
  state.preview = {};
  service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::ai_upscale, row_id, false);
  clear_runtime_processed_preview_cache(service);
  service.state.append_log_line("[WARN] AI upscale preview: " + message);
  service.state.set_status(message);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandFailed, code, message, 0};
}

void poll_runtime_ai_upscale_previews(ProductQtRuntimeService& service) {
  for (auto& task : service.previews.ai_tasks.take_ready()) {
    RuntimeAiUpscaleCompletion done;
    try {
      done = task.future.get();
    } catch (...) {
      continue;  // the body never throws; a broken promise carries nothing
    }
    if (find_preparation_row_const(service, task.row_id) == nullptr) {
      if (!done.output_path.empty()) {
        remove_runtime_disk_cache_path_if_unowned(service, done.output_path, "stale AI upscale completion");
      }
      continue;
    }
    RuntimeAiUpscaleState& state = service.workspace.ai_states[task.row_id];
    if (done.revision != state.revision) continue;
    state.pending = false;
    state.output_path = done.output_path;
    if (done.image_ready && done.preview.valid()) {
      state.active = true;
      state.error.clear();
      state.preview = std::move(done.preview);
      service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::ai_upscale, task.row_id, true);
      service.state.append_log_line(std::string("[OK] AI upscale preview ") +
                                    (done.from_cache ? "loaded from cache: " : "completed: ") + done.output_path);
      service.state.set_status(done.from_cache ? "AI-upscaled preview loaded from cache."
                                               : "AI upscale preview completed.");
    } else {
      state.active = false;
      state.error = done.error.empty() ? "AI upscale failed." : done.error;
      if (done.run.message.find("Vulkan") != std::string::npos) state.error = dtf::kAiUpscaleVulkanDriverAdvice;
    }
  }
}

}  // namespace dtf::gui::runtime
