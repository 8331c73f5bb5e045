// Stands in until the service builds its members, wires its callbacks and
// runs the start-up phases: the service holds the settings it was given and
// restores nothing.
#include <utility>

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

ProductQtRuntimeService::ProductQtRuntimeService(RipSettings settings, JobSettings job_settings) {
  config.settings = std::move(settings);
  config.job_settings = std::move(job_settings);
}

}  // namespace dtf::gui::runtime
