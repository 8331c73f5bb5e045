#pragma once

// The preparation list as the service keeps it: finding rows, the ids of
// nests and nested files, and the row policy.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The row with exactly that id (linear search), or null.
const dtf::qtui::PreparationRow* find_preparation_row_const(const ProductQtRuntimeService& service,
                                                            std::string_view id);
dtf::qtui::PreparationRow* find_preparation_row(ProductQtRuntimeService& service, std::string_view id);
// The text after "nest:", else the id unchanged (per-source stores key on it).
std::string nest_key_from_row_id(std::string_view id);
// The id a nested file had as a loose row; the row id itself otherwise.
std::string nested_source_id_from_row_id(std::string_view row_id, std::string_view parent_id);
// Marks the row as bound to a queued or running RIP job (or releases it).
void mark_preparation_row_active_rip(ProductQtRuntimeService& service, const std::string& row_id, bool active);

}  // namespace dtf::gui::runtime

namespace dtf::gui {

// Recomputes the row's derived policy fields (copies caption, single-copy editing).
void refresh_runtime_row_policy(dtf::qtui::PreparationRow& row);

}  // namespace dtf::gui

namespace dtf::qtui {

// Stable partition: nest and nest-file rows before the other rows; true when
// the order changed.
bool normalize_preparation_rows_nests_first(std::vector<PreparationRow>& rows);

}  // namespace dtf::qtui
