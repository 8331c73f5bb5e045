#pragma once

// Update checks as the runtime runs them: the platform update framework's
// results, the start-up check, the mandatory-update guard of output actions,
// and the background AI-pack install (which never runs in this build).

#include <string>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll: a finished platform update check is applied.
void poll_runtime_platform_app_update(ProductQtRuntimeService& service);
// Snapshot poll: a finished start-up update check is applied.
void poll_runtime_startup_update_check(ProductQtRuntimeService& service);
// Snapshot poll: progress and end of the background AI-pack install.
void poll_runtime_ai_pack_install(ProductQtRuntimeService& service);
// True while an update check, launch or download runs (snapshot activity flag).
bool runtime_update_work_active(const ProductQtRuntimeService& service);
// Teardown: cancels the AI-pack install and waits for it.
void cancel_runtime_ai_pack_install(ProductQtRuntimeService& service);
// Status 0 when no mandatory update blocks the output action `title`
// ("Save RIP output", "AI upscale", "Save PNG"); otherwise the refusal,
// which callers return unchanged.
dtf::qtui::CommandResult require_no_mandatory_update_for_output_action(ProductQtRuntimeService& service,
                                                                       const dtf::qtui::UiWindowContext& context,
                                                                       const std::string& title);

}  // namespace dtf::gui::runtime
