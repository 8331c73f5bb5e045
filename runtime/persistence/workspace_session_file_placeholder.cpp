// Stands in until the workspace session is written: nothing is written, and
// the answer says so.
#include "runtime/persistence/workspace_session_file.h"

namespace dtf::gui::runtime {

std::string runtime_preparation_session_state_path(const ProductQtRuntimeService&) { return {}; }

bool persist_runtime_preparation_session_state(ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
