// Stands in until the preparation context menu is shown: no menu opens.
#include "runtime/workspace/preparation_context_menu_actions.h"

namespace dtf::gui::runtime {

void show_preparation_context_menu(ProductQtRuntimeService&, const std::string&, std::vector<std::string>, std::int32_t,
                                   std::int32_t, std::uint64_t) {}

}  // namespace dtf::gui::runtime
