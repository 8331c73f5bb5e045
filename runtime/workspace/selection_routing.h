#pragma once

// The preparation selection the window asks for: which rows, which nest is
// in focus, which nested file; and the title rows carry in log lines.

#include <set>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeNormalizedSelection {
  std::set<std::string> ids;
  std::string nest_id;
  std::string nest_file_id;
};

// Files and nests as named; a nested file only when its nest is not
// selected too (files are judged after every other row, whatever the
// request order). Unknown ids and kinds are dropped.
RuntimeNormalizedSelection normalize_runtime_preparation_selection(const std::vector<dtf::qtui::PreparationRow>& rows,
                                                                   const std::vector<std::string>& ids);
// Selects the rows, clears the ready-output and print-queue selections and
// rebuilds the preview; status 0 "product_gui_runtime.selection".
dtf::qtui::CommandResult select_preparation_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                        const dtf::qtui::UiWindowContext& context);
// The row alone (with its nest in focus); the caller rebuilds and refreshes.
void replace_selection_with_single_preparation_row(ProductQtRuntimeService& service,
                                                   const dtf::qtui::PreparationRow& row);
// The title, else the id, else "item".
std::string runtime_preparation_row_log_title(const dtf::qtui::PreparationRow& row);

}  // namespace dtf::gui::runtime
