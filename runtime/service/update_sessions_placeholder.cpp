// Stands in until the runtime runs update checks: none runs, so there is
// nothing to collect and no mandatory update can block an action.
#include "runtime/service/update_sessions.h"

namespace dtf::gui::runtime {

void poll_runtime_platform_app_update(ProductQtRuntimeService&) {}
void poll_runtime_startup_update_check(ProductQtRuntimeService&) {}
void poll_runtime_ai_pack_install(ProductQtRuntimeService&) {}
bool runtime_update_work_active(const ProductQtRuntimeService&) { return false; }
void cancel_runtime_ai_pack_install(ProductQtRuntimeService&) {}

dtf::qtui::CommandResult require_no_mandatory_update_for_output_action(ProductQtRuntimeService&,
                                                                       const dtf::qtui::UiWindowContext&,
                                                                       const std::string&) {
  return {dtf::qtui::kCommandOk, "product_gui_runtime.update_guard_allowed", "", 0};
}

}  // namespace dtf::gui::runtime
