#pragma once

// Side-effect operations 0-3: copies, Edit Size, single-copy editing and
// row removal.

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_quantity_size_side_effect(ProductQtRuntimeService& service,
                                                         const ProductGuiSideEffectPlan& plan,
                                                         const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
