// Stands in until rows can be removed: the list stays as it is.
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {

void remove_preparation_rows(ProductQtRuntimeService&, std::vector<std::string>, const std::string&, bool) {}

void remove_preparation_row(ProductQtRuntimeService&, const std::string&, const std::string&, bool) {}

void refresh_nest_row_counts(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
