// Stands in until the side-effect runtime routes plans: no family is
// runtime-owned yet.
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

const char* product_gui_side_effect_family_name(ProductGuiSideEffectFamily) { return "app_cpp_adapter_deferred"; }

bool product_gui_side_effect_family_is_runtime_owned(ProductGuiSideEffectFamily) { return false; }

}  // namespace dtf::gui::runtime
