#pragma once

// Side-effect operations 21-27: moving rows into or out of nests, and the
// nest edits (expand, nest mode, rename, ungroup).

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called by apply_side_effect_plan for the operations above.
dtf::qtui::CommandResult apply_nest_edit_side_effect(ProductQtRuntimeService& service,
                                                     const ProductGuiSideEffectPlan& plan,
                                                     const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
