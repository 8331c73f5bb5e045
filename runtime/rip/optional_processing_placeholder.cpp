// Stands in until optional-processing choices exist: none is ever pending.
#include "runtime/rip/optional_processing.h"

namespace dtf::gui::runtime {

std::uint32_t cancel_pending_optional_rip_choices(ProductQtRuntimeService&, std::int32_t,
                                                  const std::vector<std::string>*) {
  return 0;
}

bool runtime_optional_rip_choice_pending(const ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
