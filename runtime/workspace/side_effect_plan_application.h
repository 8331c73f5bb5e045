#pragma once

// Carrying out side-effect plans against the service's state. The plan's
// operation alone decides what runs; each operation's topic has its own
// entry below, which apply_side_effect_plan calls.

#include <string>

#include "runtime/contract/command_types.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::CommandResult apply_side_effect_plan(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                                const dtf::qtui::UiWindowContext& context);
// The row query with which the side-effect runtime checks targets.
ProductGuiPreparationRowState query_preparation_row_state(const ProductQtRuntimeService& service,
                                                          const std::string& row_id);

}  // namespace dtf::gui::runtime
