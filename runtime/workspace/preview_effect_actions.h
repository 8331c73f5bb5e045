#pragma once

// Side-effect operations 10-20: preview zoom and background, preview-effect
// settings and toggles, the AI upscale preview, processed crop and PNG
// export.

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_preview_side_effect(ProductQtRuntimeService& service,
                                                   const ProductGuiSideEffectPlan& plan,
                                                   const dtf::qtui::UiWindowContext& context);
// Empties the processed previews and the failures remembered for them, so
// every processed preview is made again from the current settings.
void clear_runtime_processed_preview_cache(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
