#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

const char* product_gui_side_effect_family_name(ProductGuiSideEffectFamily family) {
  switch (family) {
    case ProductGuiSideEffectFamily::quantity_size_line:
      return "quantity_size_line";
    case ProductGuiSideEffectFamily::queue_remove:
      return "queue_remove";
    case ProductGuiSideEffectFamily::preview_navigation:
      return "preview_navigation";
    case ProductGuiSideEffectFamily::settings:
      return "settings";
    case ProductGuiSideEffectFamily::preparation_setup:
      return "preparation_setup";
    case ProductGuiSideEffectFamily::color_config:
      return "color_config";
    case ProductGuiSideEffectFamily::app_cpp_adapter_deferred:
      break;
  }
  return "app_cpp_adapter_deferred";
}

bool product_gui_side_effect_family_is_runtime_owned(ProductGuiSideEffectFamily family) {
  const auto value = static_cast<std::int32_t>(family);
  return value >= 0 && value <= 5;
}

}  // namespace dtf::gui::runtime
