// Stands in until the ready-output catalogue is written: nothing is written,
// and the answer says so.
#include "runtime/persistence/ready_output_catalogue_file.h"

namespace dtf::gui::runtime {

std::string runtime_ready_rip_output_state_path(const ProductQtRuntimeService&) { return {}; }

bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
