#pragma once

// The service's workspace members: the preparation rows and, per row, what
// the workspace keeps about it.

#include <vector>

#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

struct WorkspaceState {
  std::vector<dtf::qtui::PreparationRow> rows;  // in list order
};

}  // namespace dtf::gui::runtime
