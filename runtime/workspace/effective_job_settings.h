#pragma once

// The job settings a row prints with: the defaults, with the row's (or its
// nest's) override applied.

#include "runtime/contract/preparation_row.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

JobSettings effective_job_settings_for_row(const ProductQtRuntimeService& service,
                                           const dtf::qtui::PreparationRow& row);

}  // namespace dtf::gui::runtime
