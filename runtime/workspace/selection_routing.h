#pragma once

// The preparation selection the window asks for, and where interactions go.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Selects the rows (a nest file only when its nest is not selected too),
// clears the ready-output selection and rebuilds the preview.
dtf::qtui::CommandResult select_preparation_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                        const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
