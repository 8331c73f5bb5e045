#pragma once

// The coordinator's callback bundle as the service fills it at construction.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void configure_runtime_rip_job_coordinator_callbacks(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
