#pragma once

// The callback records the service installs into its sessions at
// construction (the RIP coordinator's is in runtime/rip/coordinator_callbacks.h).

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void configure_runtime_hotfolder_session_callbacks(ProductQtRuntimeService& service);
void configure_runtime_import_session_callbacks(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
