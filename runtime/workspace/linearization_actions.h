#pragma once

// Side-effect operations 28-30 and 40-43: the linearization dialogs and
// wizard, linearization and colour-configuration import and export.

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_linearization_side_effect(ProductQtRuntimeService& service,
                                                         const ProductGuiSideEffectPlan& plan,
                                                         const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
