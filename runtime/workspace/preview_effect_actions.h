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

}  // namespace dtf::gui::runtime
