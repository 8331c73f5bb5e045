#pragma once

// Side-effect operations 31-39 and 45: the settings dialogs (nesting, job,
// printer, image processing, filename copies, sheet labels, performance,
// hot folder, output) and the working folder.

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_settings_side_effect(ProductQtRuntimeService& service,
                                                    const ProductGuiSideEffectPlan& plan,
                                                    const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
