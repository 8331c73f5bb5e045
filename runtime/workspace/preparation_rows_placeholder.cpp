// Stands in until the service keeps its preparation list: no row is found,
// ids pass unchanged, no order changes.
#include "runtime/workspace/preparation_rows.h"

namespace dtf::gui::runtime {

const dtf::qtui::PreparationRow* find_preparation_row_const(const ProductQtRuntimeService&, std::string_view) {
  return nullptr;
}

dtf::qtui::PreparationRow* find_preparation_row(ProductQtRuntimeService&, std::string_view) { return nullptr; }

std::string nest_key_from_row_id(std::string_view id) { return std::string(id); }

std::string nested_source_id_from_row_id(std::string_view row_id, std::string_view) { return std::string(row_id); }

void mark_preparation_row_active_rip(ProductQtRuntimeService&, const std::string&, bool) {}

}  // namespace dtf::gui::runtime

namespace dtf::gui {

void refresh_runtime_row_policy(dtf::qtui::PreparationRow&) {}

}  // namespace dtf::gui

namespace dtf::qtui {

bool normalize_preparation_rows_nests_first(std::vector<PreparationRow>&) { return false; }

}  // namespace dtf::qtui
