#pragma once

// Side-effect operations 4-9: the ready-output selection and the actions on
// RIP jobs and ready outputs (delete, cancel, save to a folder, expand a
// group, add to Direct Print when ready).

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_output_side_effect(ProductQtRuntimeService& service,
                                                  const ProductGuiSideEffectPlan& plan,
                                                  const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
