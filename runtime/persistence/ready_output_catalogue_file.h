#pragma once

// The ready-output catalogue ("state.json" in the catalogue folder).

#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The catalogue's path; empty when its folder cannot be provided.
std::string runtime_ready_rip_output_state_path(const ProductQtRuntimeService& service);

// Writes the catalogue now; false when the write was not confirmed.
bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
