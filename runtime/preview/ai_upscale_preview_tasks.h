#pragma once

// AI upscales of row previews: one task per row on a thread of its own, a
// cached output reused, the result decoded as a detail preview; the
// snapshot poll applies results of the row's current revision only, so a
// preview switched off (or off and on again) meanwhile is never changed by
// an older run. The task body reads no service state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/effects/ai_upscale_runner.h"
#include "runtime/contract/command_types.h"
#include "runtime/contract/preview_model.h"
#include "runtime/workspace/row_ai_crop_state.h"
#include "settings/document/image_processing_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeAiUpscaleCompletion {
  std::uint64_t revision = 0;
  std::string output_path;
  bool image_ready = false;
  bool from_cache = false;
  std::string error;
  dtf::qtui::PreviewImage preview;
  dtf::AiUpscaleRunResult run;
};

using RuntimeAiUpscalePreviewTaskSession = ProductGuiAiUpscalePreviewTaskSession<RuntimeAiUpscaleCompletion>;

// Never throws: every failure is the completion's error.
RuntimeAiUpscaleCompletion run_ai_upscale_preview_task(const std::string& source_path, const std::string& output_path,
                                                       const ImageProcessingSettings& settings,
                                                       std::uint32_t source_width, std::uint32_t source_height,
                                                       const std::string& model, std::int32_t scale,
                                                       std::uint64_t revision, bool from_cache,
                                                       std::shared_ptr<std::atomic<bool>> cancel);
// Turns the row's AI preview off with the message; status 3.
dtf::qtui::CommandResult runtime_preview_ai_failed(ProductQtRuntimeService& service, const std::string& row_id,
                                                   RuntimeAiUpscaleState& state, const std::string& message,
                                                   const std::string& code);

}  // namespace dtf::gui::runtime
