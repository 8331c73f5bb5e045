#pragma once

// The ready-output catalogue ("state.json" in the catalogue folder).

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Writes the catalogue now; false when the write was not confirmed.
bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
