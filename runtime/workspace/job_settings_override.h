#pragma once

// A loose file's or a nest's own job settings, edited in the job settings
// dialog and stored as the row's override.

#include <string>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Applied only when the row is still the one the dialog was opened for.
dtf::qtui::CommandResult show_job_settings_for_row(ProductQtRuntimeService& service, const std::string& row_id,
                                                   const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
