// Stands in until rows carry job-settings overrides: every row prints with
// the default job settings.
#include "runtime/workspace/effective_job_settings.h"

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

JobSettings effective_job_settings_for_row(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow&) {
  return service.config.job_settings;
}

}  // namespace dtf::gui::runtime
