#pragma once

// Applying a finished RIP job: the queue row, ready outputs, logs, errors.

#include <string_view>

#include "runtime/rip/rip_job_records.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// `presentation_failure` is empty except when showing the optional
// processing choice failed.
void apply_runtime_rip_completion(ProductQtRuntimeService& service, RuntimeRipJobCompletion completion,
                                  std::string_view presentation_failure);

}  // namespace dtf::gui::runtime
