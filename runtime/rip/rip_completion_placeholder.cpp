// Stands in until RIP completions are applied: no job ever completes, so a
// completion here has nothing to update.
#include "runtime/rip/rip_completion.h"

namespace dtf::gui::runtime {

void apply_runtime_rip_completion(ProductQtRuntimeService&, RuntimeRipJobCompletion, std::string_view) {}

}  // namespace dtf::gui::runtime
